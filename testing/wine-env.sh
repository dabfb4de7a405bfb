# Sourced with the build folder as $1: the environment every Windows binary runs in.
# The prefix lives inside the build folder, so each build folder has its own.
ZQ_B=$(cd "$1" && pwd)
export WINEPREFIX="$ZQ_B/wine"
export WINEARCH=win32
export WINEDEBUG=-all
# winemenubuilder reads the target of every shortcut made on the desktop or in the start menu,
# holding it open while a test deletes it: it has no part in what the tests check.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LANG=zh_CN.UTF-8
export LC_ALL=zh_CN.UTF-8
export TZ=Asia/Shanghai
export GTEST_COLOR=no
# DLLs of the program folder are found by test executables that live apart from it.
export WINEPATH="Z:${ZQ_B//\//\\}\\bin"
