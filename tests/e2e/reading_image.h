// A station image with every current value of the reading set, for the
// end-to-end tests of the commands that take one reading.
#pragma once

inline constexpr char reading_image[] = "indoor temperature 21.4\n"
                                        "outdoor temperature -3.5\n"
                                        "dewpoint -6.3\n"
                                        "windchill -8.8\n"
                                        "indoor humidity 38\n"
                                        "outdoor humidity 81\n"
                                        "wind 4.2 292.5\n"
                                        "rain 1h 0.25\n"
                                        "rain 24h 1.20\n"
                                        "rain total 412.37\n"
                                        "relative pressure 1021.3\n"
                                        "absolute pressure 1009.2\n"
                                        "tendency Rising\n"
                                        "forecast Sunny\n";
