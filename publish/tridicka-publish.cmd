@echo off
rem tridicka-publish SRC DEST: converts the BBS export in folder SRC with
rem tridicka.exe in a scratch folder inside DEST and publishes the listings in
rem DEST only when the night's run is sound. The rules of tridicka-publish on
rem Linux as far as cmd allows; doc\WINDOWS.md tells where they differ.
rem
rem   tridicka-publish [/settle S] [/maxwait S] [/lockwait S] [/share P]
rem                    [/allow CLASS]... [/force] [/program PATH] SRC DEST
rem
rem Exit codes: 0 published, 1 not published, 2 usage, 3 another publication
rem running, 4 the export did not settle, 5 partly published, 6 failed.
rem
rem Written for the cmd of Windows and of wine alike: no delayed variable in
rem the list of a for or in a substring, no comment or jump inside a block;
rem a step that decides is a subroutine that sets reason and outcome.
setlocal EnableExtensions EnableDelayedExpansion

set "settle=60"
set "maxwait=3600"
set "lockwait=600"
set "share=50"
set "force="
set "allowed="
set "program="
set "damage=lf prazdny-anonym nezarazene utf8 bom"
set "work="
set "lock="
set "reason="
set "outcome="

:options
set "option=%~1"
if "!option!"=="" goto arguments
if /i "!option!"=="/settle" (set "settle=%~2" & shift & shift & goto options)
if /i "!option!"=="/maxwait" (set "maxwait=%~2" & shift & shift & goto options)
if /i "!option!"=="/lockwait" (set "lockwait=%~2" & shift & shift & goto options)
if /i "!option!"=="/share" (set "share=%~2" & shift & shift & goto options)
if /i "!option!"=="/allow" (set "allowed=!allowed! %~2" & shift & shift & goto options)
if /i "!option!"=="/program" (set "program=%~f2" & shift & shift & goto options)
if /i "!option!"=="/force" (set "force=yes" & shift & goto options)
if "%option:~0,1%"=="/" goto usage

:arguments
if "%~2"=="" goto usage
if not "%~3"=="" goto usage
set "src=%~f1"
set "dest=%~f2"
set "bad="
for %%V in ("%settle%" "%maxwait%" "%lockwait%" "%share%") do call :number %%V
if defined bad goto usage
if "!settle!"=="0" set "damage=!damage! konec"
set "refused="
for %%C in (%damage%) do call :refuse_class %%C

call :log zacatek: zdroj !src!, cil !dest!
if not exist "!src!\" (set "reason=SRC !src! neni slozka" & goto failed)
if not exist "!dest!\" (set "reason=DEST !dest! neni slozka" & goto failed)
if "!program!"=="" if exist "%~dp0tridicka.exe" set "program=%~dp0tridicka.exe"
if "!program!"=="" for %%P in (tridicka.exe) do set "program=%%~$PATH:P"
if "!program!"=="" (set "reason=program tridicka.exe neni vedle tridicka-publish.cmd ani na PATH" & goto failed)

rem --- One publication at a time: a lock folder stamped with the day -------
rem mkdir is atomic. A killed task or a reboot leaves the folder behind; a
rem publication does not span two days, so a lock of another day is broken
rem (after one wait, so that a new lock has its day written).
set "lock=!dest!\.tridicka-publish.lock"
set "held="
set /a waited=0
:take_lock
mkdir "!lock!" 2>nul
if not errorlevel 1 goto locked
set "stamp="
if exist "!lock!\den" set /p stamp=<"!lock!\den"
if !waited! gtr 0 if not "!stamp!"=="%DATE%" goto break_lock
if !waited!==0 call :log cekam na jine zverejnovani do !dest!, nejdele !lockwait! s
if !waited! geq !lockwait! goto lock_busy
call :pause
set /a waited+=1
goto take_lock
:break_lock
call :log odstranuji zamek ze dne [!stamp!], ne z dneska: !lock!
rd /s /q "!lock!" 2>nul
goto take_lock
:lock_busy
call :log nezverejneno: jine zverejnovani do !dest! bezi dele nez !lockwait! s
exit /b 3
:locked
set "held=yes"
echo %DATE%>"!lock!\den"

rem What a killed run left behind, then what stands under the outputs' names.
for /f "delims=" %%D in ('dir /b /a:d "%dest%" 2^>nul') do call :leftover "%%D"
for %%F in (KOMPLET.TXT ANONYM.TXT NOVINKY.TXT) do call :check_target %%F
if defined reason goto !outcome!

:make_work
set "work=!dest!\.tridicka-publish.!RANDOM!!RANDOM!"
mkdir "!work!" 2>nul
if errorlevel 1 goto make_work

rem --- The export, whole: its sizes and times hold still -------------------
set /a polls=0
set /a still=0
set "last="
if !settle!==0 goto copy
call :log cekam, az se export ustali: !settle! s beze zmeny, nejdele !maxwait! s
:settle_poll
set "current="
for %%F in (SEZNAM.TXT TRIDICKA.LIB NOVE.TXT) do call :stamp %%F
if "!current!"=="!last!" (set /a still+=1) else (set /a still=0)
set "last=!current!"
if !still! geq !settle! goto settled
if !polls! geq !maxwait! goto unsettled
call :pause
set /a polls+=1
goto settle_poll
:unsettled
call :log nezverejneno: export se do !maxwait! s neustalil
call :cleanup
exit /b 4
:settled
call :log export ustalen: !settle! s beze zmeny

:copy
for %%F in (SEZNAM.TXT TRIDICKA.LIB NOVE.TXT) do call :copy_input %%F
if defined reason goto !outcome!

rem --- The conversion --------------------------------------------------------
call :log prevadim: !program! SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
pushd "!work!"
"!program!" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT >run.log 2>&1
set "status=!errorlevel!"
type run.log
popd
call :log prevod skoncil se stavem !status!
if not "!status!"=="0" (set "reason=tridicka skoncil se stavem !status!" & goto refused)
set "found="
for %%C in (%refused%) do call :class_found %%C
if defined found (set "reason=varovani!found!: export je nejspis poskozeny, tridu vynecha /allow TRIDA" & goto refused)
if not exist "!work!\KOMPLET.TXT" (set "reason=tridicka nevytvoril KOMPLET.TXT" & goto refused)
for %%G in ("%work%\KOMPLET.TXT") do set "komplet=%%~zG"
for %%G in ("%work%\ANONYM.TXT") do set "anonym=%%~zG"
if "!komplet!"=="0" (set "reason=KOMPLET.TXT je prazdny" & goto refused)
if !anonym! gtr !komplet! (set "reason=ANONYM.TXT je vetsi nez KOMPLET.TXT" & goto refused)
if not exist "!dest!\KOMPLET.TXT" goto publish
for %%G in ("%dest%\KOMPLET.TXT") do set "old=%%~zG"
rem cmd counts in 32 bits: large sizes are compared in KiB.
set /a new_part=komplet, old_part=old
if !old! gtr 20000000 set /a new_part=komplet/1024, old_part=old/1024
if !komplet! gtr 20000000 set /a new_part=komplet/1024, old_part=old/1024
set /a new_part*=100, old_part*=share
if !new_part! geq !old_part! goto publish
set "shrink=KOMPLET.TXT ma !komplet! bajtu, mene nez !share! procent zverejneneho, ktery ma !old! bajtu"
if not defined force (set "reason=!shrink!; jednou ho zverejni /force" & goto refused)
call :log !shrink!; presto zverejnuji, /force

rem --- Publication: each file moved into place, KOMPLET.TXT last -------------
rem move gives no trustworthy status everywhere: a file still in the scratch
rem folder was not moved (the FTP server holds the target, for example).
:publish
set "done="
set "stuck="
for %%F in (NOVINKY.TXT ANONYM.TXT KOMPLET.TXT) do call :move_output %%F
if not defined stuck goto published
if not defined done (set "reason=!stuck! nelze presunout na !dest!\!stuck!" & goto failed)
call :log zverejneno jen castecne: nove!done!, stary !stuck! a dalsi za nim
call :cleanup
exit /b 5
:published
call :log zverejneno:!done!
call :cleanup
exit /b 0

:refused
call :log nezverejneno: !reason!
call :cleanup
exit /b 1

:failed
call :log selhalo: !reason!; nic nezverejneno
call :cleanup
exit /b 6

:usage
echo usage: tridicka-publish [/settle S] [/maxwait S] [/lockwait S] [/share P] [/allow CLASS]... [/force] [/program PATH] SRC DEST 1>&2
exit /b 2

rem --- Subroutines ------------------------------------------------------------

rem The scratch folder and the lock go; the current folder leaves DEST first.
:cleanup
cd /d "%~dp0"
if not "!work!"=="" rd /s /q "!work!" 2>nul
if defined held rd /s /q "!lock!" 2>nul
exit /b 0

:log
echo %DATE% %TIME% tridicka-publish: %*
exit /b 0

rem About a second, without a console: timeout fails when input is
rem redirected, as in a scheduled task.
:pause
ping -n 2 127.0.0.1 >nul
exit /b 0

rem Sets bad when the argument is no whole number.
:number
set "number="
set /a number=%~1 2>nul
if "%~1"=="" set "bad=yes"
if not "!number!"=="%~1" set "bad=yes"
exit /b 0

rem A damage class joins the refused ones unless /allow named it.
:refuse_class
for %%A in (%allowed%) do if /i "%%A"=="%~1" exit /b 0
set "refused=!refused! %~1"
exit /b 0

rem Adds a refused class to found when the run's standard error gave it.
:class_found
find "tridicka: varovani [%~1]" "!work!\run.log" >nul
if not errorlevel 1 set "found=!found! [%~1]"
exit /b 0

rem Sets kind to what a name is when it is no plain file: a folder, a link or
rem another reparse point; else to nothing.
:kind
set "kind="
set "attributes=%~a1"
if "%attributes:~0,1%"=="d" set "kind=slozka"
if "%attributes:~8,1%"=="l" set "kind=odkaz, reparse point"
exit /b 0

:leftover
set "name=%~1"
if /i not "%name:~0,18%"==".tridicka-publish." exit /b 0
if /i "!name!"==".tridicka-publish.lock" exit /b 0
call :log odstranuji zbytek predchoziho behu: !dest!\!name!
rd /s /q "!dest!\!name!" 2>nul
exit /b 0

:check_target
if defined reason exit /b 0
if not exist "!dest!\%~1" exit /b 0
call :kind "!dest!\%~1"
if "!kind!"=="" exit /b 0
set "reason=!dest!\%~1 je !kind!, ne obycejny soubor; nic neprepsano"
set "outcome=refused"
exit /b 0

:stamp
if not exist "!src!\%~1" (set "current=!current! %~1 chybi" & exit /b 0)
for %%G in ("%src%\%~1") do set "current=!current! %~1 %%~zG %%~tG"
exit /b 0

rem Only plain files are copied; a copy is whole when its size is the original's.
:copy_input
if defined reason exit /b 0
if not exist "!src!\%~1" exit /b 0
call :kind "!src!\%~1"
if not "!kind!"=="" (set "reason=!src!\%~1 je !kind!, ne obycejny soubor; necteno" & set "outcome=refused" & exit /b 0)
copy /b /y "!src!\%~1" "!work!\%~1" >nul 2>&1
set "original="
set "copied="
for %%G in ("%src%\%~1") do set "original=%%~zG"
if exist "!work!\%~1" for %%G in ("%work%\%~1") do set "copied=%%~zG"
if "!copied!"=="!original!" exit /b 0
set "reason=!src!\%~1 nelze zkopirovat do !work!"
set "outcome=failed"
exit /b 0

:move_output
if defined stuck exit /b 0
if not exist "!work!\%~1" exit /b 0
move /y "!work!\%~1" "!dest!\%~1" >nul 2>&1
if exist "!work!\%~1" (set "stuck=%~1" & exit /b 0)
set "done=!done! %~1"
exit /b 0
