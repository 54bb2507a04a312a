# The Debian packages of the build and of the test suite, in one place for
# tools/demo.sh and .ci/run. Sourced, not run.

# What a build needs: the compiler, CMake, GoogleTest and the libraries the
# sinks link.
build_packages=(cmake ninja-build g++ libgtest-dev libgmock-dev
    nlohmann-json3-dev libsqlite3-dev libpq-dev libmariadb-dev
    libcurl4-openssl-dev libssl-dev libmosquitto-dev libjs-chart.js)

# What the tests start or run beside the build: the database servers, the
# broker, certificates, a browser, the fuzzers' compiler and the formatter.
test_packages=(sqlite3 postgresql mariadb-server mosquitto openssl chromium
    clang libclang-rt-14-dev clang-format)
