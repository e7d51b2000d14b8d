#!/bin/sh
# Creates an encryption-tool folder with two key profiles, for tests and demonstrations.
#
#   make-tool-folder.sh FOLDER BINDIR NAME1 PASSWORD1 NAME2 PASSWORD2
#
# BINDIR holds RideroCmd and cryptacmd (the build folder tools/ridero or the installed tool
# folder). FOLDER gets the programs, ridero.exe (the name the program finds the folder by),
# _data/keys/NAME.profile and _data/work/NAME.crt for both names. Each side trusts the other's
# certificate because both lie in the same _data/work; copy a folder's .crt files to give a
# peer's folder the same.
set -eu
if [ $# -ne 6 ]; then
  echo "usage: $0 FOLDER BINDIR NAME1 PASSWORD1 NAME2 PASSWORD2" >&2
  exit 2
fi
folder=$1 bindir=$2
mkdir -p "$folder/_data/keys" "$folder/_data/work"
chmod 700 "$folder/_data/keys"
for p in RideroCmd cryptacmd; do
  cp -f "$bindir/$p" "$folder/$p"
done
ln -sf RideroCmd "$folder/ridero.exe"
MORVELT_RIDERO_HOME=$folder "$folder/RideroCmd" genkey "$3" "!$4"
MORVELT_RIDERO_HOME=$folder "$folder/RideroCmd" genkey "$5" "!$6"
