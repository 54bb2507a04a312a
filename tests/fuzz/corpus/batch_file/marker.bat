@echo off
:loop
fetchtarn > o.txt
call upload.bat o.txt
sleep 30
goto loop
