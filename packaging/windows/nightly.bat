@ECHO OFF
REM The board's city bulletins, from the event batch file or the Task
REM Scheduler. The Task Scheduler starts a task in the System32 folder: the
REM run starts from this file's own folder, so that the names in quarlen.cnf
REM are found from here. Last night's console lines are kept in nightly.log.
REM SETLOCAL gives a batch file that CALLs this one its own folder back.
SETLOCAL
cd /d "%~dp0"
quarlen.exe quarlen.cnf /G >nightly.log 2>&1
EXIT /B %ERRORLEVEL%
