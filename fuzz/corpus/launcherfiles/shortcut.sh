#!/usr/bin/env playonlinux-bash
export WINEPREFIX="/home/ann/.PlayOnLinux//wineprefix/UT"
[Desktop Entry]
Exec="/opt/ut/System64/ut-bin-amd64" %u
