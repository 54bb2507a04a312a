@echo off

  fetchtarn
	sleep 30 > nul
nosleep x
SLEEP 10
sleep
