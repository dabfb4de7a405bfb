#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test the system.
# Safe to run again: each step checks first.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
# How long to wait for another package manager (an apt run, unattended upgrades) to let go of
# the package lock, in seconds.
LOCK_WAIT=${ZQ_LOCK_WAIT:-900}

# Runs a package command. While another program holds the package manager's lock it says what
# it waits for and tries again, until LOCK_WAIT seconds have passed; apt-get also waits a minute
# at a time by itself (its lock time-out option) and names the process that holds the lock.
pkg() {
  local start=$SECONDS err rc
  err=$(mktemp)
  while :; do
    rc=0
    # Its error output shows as it comes and is kept to be read afterwards.
    { $SUDO "$@" 2>&1 1>&3 3>&- | tee "$err" >&2; } 3>&1 || rc=$?
    if [ $rc -eq 0 ]; then rm -f "$err"; return 0; fi
    if grep -qiE 'could not get lock|unable to acquire|is locked by another|lock is held' "$err" &&
       [ $((SECONDS - start)) -lt "$LOCK_WAIT" ]; then
      echo "setup: waiting for another package manager to release its lock ($(grep -m1 -iE 'lock' "$err" | cut -c1-160))" >&2
      sleep 10
      continue
    fi
    rm -f "$err"
    return $rc
  done
}
APT=(apt-get -o "DPkg::Lock::Timeout=60")

pkgs=(mingw-w64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
      wine wine32:i386 xvfb xauth libz-mingw-w64-dev googletest fonts-wqy-microhei imagemagick
      clang libclang-rt-14-dev ninja-build cmake locales dpkg-dev libssl-dev zlib1g-dev curl python3 sox)

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

need_src=0
grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ /etc/apt/sources.list 2>/dev/null || need_src=1

if [ ${#missing[@]} -gt 0 ] || [ $need_src -eq 1 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "setup: adding the i386 architecture (for Wine's 32-bit part)"
    pkg dpkg --add-architecture i386
  fi
  # Enable source entries for the configured mirror, so TinyXML's source can be fetched.
  [ $need_src -eq 1 ] && echo "setup: enabling source packages (TinyXML comes as Debian source)"
  if [ $need_src -eq 1 ] && [ -f /etc/apt/sources.list.d/debian.sources ]; then
    $SUDO sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
  elif [ $need_src -eq 1 ] && [ -f /etc/apt/sources.list ]; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee -a /etc/apt/sources.list >/dev/null
  fi
  echo "setup: apt-get update (waits up to ${LOCK_WAIT} s for another package manager's lock)"
  pkg "${APT[@]}" update -q
  if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    pkg "${APT[@]}" install -y -q --no-install-recommends "${missing[@]}"
  fi
fi

# Code page 936 under Wine needs the zh_CN.UTF-8 locale.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN.utf-\?8$'; then
  echo "setup: generating the zh_CN.UTF-8 locale"
  $SUDO localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
echo "setup: done"
