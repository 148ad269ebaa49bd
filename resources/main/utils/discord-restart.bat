@echo off
rem Ends the Discord client and starts it again through its own updater, if installed.
taskkill /F /IM Discord.exe >nul 2>&1
timeout /t 1 /nobreak >nul
if exist "%LOCALAPPDATA%\Discord\Update.exe" (
  start "" "%LOCALAPPDATA%\Discord\Update.exe" --processStart Discord.exe
)
exit /b 0
