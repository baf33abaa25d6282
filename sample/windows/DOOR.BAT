@echo off
rem DupWard for one node.  Have the BBS run this where it runs its new-user
rem door or event, once per new account, after it has written the node's
rem drop file: run at every logon, every caller would be a duplicate of
rem themselves at the second call.
rem Run by hand with one of the sysop's options (DOOR.BAT --check), it
rem passes that on, so the node is checked with the environment a call gets.
setlocal
rem The door folder: where DUPWARD.EXE, DUPWARD.CFG and DUPWARD.DAT are.
rem For another node, copy the folder and change this line in the copy.
set DOOR=C:\TRIBBS\DUPWARD
if not exist "%DOOR%\DUPWARD.EXE" goto wrong_folder
cd /d "%DOOR%"
rem One line a run, failures explained; and the local console, which the
rem caller must not see (in quiet mode it says a duplicate was found).
set DUPWARD_LOG=%DOOR%\RUN.LOG
set DUPWARD_CONSOLE=%DOOR%\CONSOLE.LOG
"%DOOR%\DUPWARD.EXE" %*
exit /b %ERRORLEVEL%

:wrong_folder
echo DOOR.BAT: the door folder %DOOR% holds no DUPWARD.EXE.
echo Open DOOR.BAT in Notepad and set DOOR to the folder DupWard is in.
exit /b 1
