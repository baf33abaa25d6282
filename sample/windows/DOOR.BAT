@echo off
rem DupWard for node 1.  Have the BBS run this where it runs its new-user
rem door or event, once per new account, after it has written the node's
rem drop file: run at every logon, every caller would be a duplicate of
rem themselves at the second call.  For another node, copy this file and the
rem door folder and change the folder below.
rem Run by hand with one of the sysop's options (DOOR.BAT --check), it
rem passes that on, so the node is checked with the environment a call gets.
setlocal
rem A wrong folder here shows "DUPWARD.CFG NOT FOUND IN CURRENT DIRECTORY!!!".
cd /d C:\TRIBBS\DUPWARD
rem One line a run, failures explained: see README.TXT.
set DUPWARD_LOG=C:\TRIBBS\DUPWARD\RUN.LOG
C:\TRIBBS\DUPWARD\DUPWARD.EXE %*
endlocal
