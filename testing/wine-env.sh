# Sourced with the build folder as $1: the environment every Windows binary runs in.
# The prefix lives inside the build folder, so each build folder has its own.
ZQ_B=$(cd "$1" && pwd)
export WINEPREFIX="$ZQ_B/wine"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=zh_CN.UTF-8
export LC_ALL=zh_CN.UTF-8
export TZ=Asia/Shanghai
export GTEST_COLOR=no
# DLLs of the program folder are found by test executables that live apart from it.
export WINEPATH="Z:${ZQ_B//\//\\}\\bin"
