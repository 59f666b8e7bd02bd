@echo off
rem Visual Studio's VC\Auxiliary\Build\vcvarsall.bat as a build sees it: the
rem same arguments, banner, errors and exit status, and the variables it sets
rem for the tools of one host and target, which must be installed under
rem VC\Tools\MSVC\<version>\bin\Host<host>\<target>.
for %%i in ("%~dp0..\..\..") do set "__VS=%%~fi"
set "__TOOLS=%__VS%\VC\Tools\MSVC\14.38.33130"
set "__KITS=%__VS%\Windows Kits\10"
set "__HOST="
if /i "%~1"=="x64" (set "__HOST=x64" & set "__TARGET=x64")
if /i "%~1"=="amd64" (set "__HOST=x64" & set "__TARGET=x64")
if /i "%~1"=="x86" (set "__HOST=x86" & set "__TARGET=x86")
if /i "%~1"=="arm64" (set "__HOST=arm64" & set "__TARGET=arm64")
if /i "%~1"=="x64_arm64" (set "__HOST=x64" & set "__TARGET=arm64")
if /i "%~1"=="amd64_arm64" (set "__HOST=x64" & set "__TARGET=arm64")
if /i "%~1"=="x64_x86" (set "__HOST=x64" & set "__TARGET=x86")
if /i "%~1"=="amd64_x86" (set "__HOST=x64" & set "__TARGET=x86")
if /i "%~1"=="x86_x64" (set "__HOST=x86" & set "__TARGET=x64")
if /i "%~1"=="x86_amd64" (set "__HOST=x86" & set "__TARGET=x64")
if "%__HOST%"=="" goto bad_argument
set "__BIN=%__TOOLS%\bin\Host%__HOST%\%__TARGET%"
if not exist "%__BIN%\cl.exe" goto no_tools
echo **********************************************************************
echo ** Visual Studio 2022 Developer Command Prompt v17.8.3
echo ** Copyright (c) 2022 Microsoft Corporation
echo **********************************************************************
set "VSINSTALLDIR=%__VS%\"
set "VCINSTALLDIR=%__VS%\VC\"
set "VCToolsInstallDir=%__TOOLS%\"
set "WindowsSdkDir=%__KITS%\"
set "INCLUDE=%__TOOLS%\include;%__KITS%\Include\10.0.22621.0\ucrt;%__KITS%\Include\10.0.22621.0\um;%INCLUDE%"
set "LIB=%__TOOLS%\lib\%__TARGET%;%__KITS%\Lib\10.0.22621.0\ucrt\%__TARGET%;%__KITS%\Lib\10.0.22621.0\um\%__TARGET%;%LIB%"
set "LIBPATH=%__TOOLS%\lib\%__TARGET%;%LIBPATH%"
set "PATH=%__BIN%;%__VS%\Common7\IDE;%__KITS%\bin\10.0.22621.0\%__HOST%;%PATH%"
set "VSCMD_ARG_HOST_ARCH=%__HOST%"
set "VSCMD_ARG_TGT_ARCH=%__TARGET%"
set "Platform=%__TARGET%"
echo [vcvarsall.bat] Environment initialized for: '%~1'
set "__VS=" & set "__TOOLS=" & set "__KITS=" & set "__HOST=" & set "__TARGET=" & set "__BIN="
exit /b 0

:bad_argument
echo [ERROR:vcvarsall.bat] Invalid argument found : %~1
echo [ERROR:vcvarsall.bat] Error in script usage. The correct usage is:
echo Syntax:
echo     vcvarsall.bat [arch] [platform_type] [winsdk_version] [-vcvars_ver=vc_version]
exit /b 1

:no_tools
echo [ERROR:vcvars.bat] Visual Studio's tools for host '%__HOST%' and target '%__TARGET%' are not installed
echo [ERROR:vcvarsall.bat] Environment not initialized for: '%~1'
exit /b 1
