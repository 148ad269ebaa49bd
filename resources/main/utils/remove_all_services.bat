@echo off
rem Stops and removes the packet driver services that winws.exe installs.
for %%S in (WinDivert WinDivert14 WinDivert64) do (
  net stop "%%S" >nul 2>&1
  sc delete "%%S" >nul 2>&1
)
exit /b 0
