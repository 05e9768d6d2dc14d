#!/bin/sh
# Fails when a source file includes a header of a folder above its own on
# the ladder (the rung order of src/CMakeLists.txt), or when a model rung
# includes a widget header outside its ui/ subfolder, or a model file of any
# rung includes a header of a ui/ folder (the motion rung's visualiser/
# folder, its Qt 3D view library, counts as a ui/ folder), or a file but the prompt's Qt
# implementation uses Qt's dialogs. The wagon folder stands beside the
# ladder: it includes no rung and no widget header, and no rung includes it.
src="$1"
rungs="platform core io motion cues logic dashboard show comms app desktop"
model="platform core io motion cues logic dashboard show"
status=0
rank() {
  i=0
  for r in $rungs; do
    [ "$r" = "$1" ] && { echo $i; return; }
    i=$((i + 1))
  done
  echo -1
}
for dir in $rungs; do
  [ -d "$src/$dir" ] || continue
  own=$(rank "$dir")
  for other in $rungs; do
    [ "$(rank "$other")" -gt "$own" ] || continue
    hits=$(grep -rn --include='*.h' --include='*.cpp' "^#include \"$other/" "$src/$dir")
    if [ -n "$hits" ]; then
      echo "$dir includes $other, which is above it:"
      echo "$hits"
      status=1
    fi
  done
done
for dir in $model; do
  [ -d "$src/$dir" ] || continue
  hits=$(grep -rnE --include='*.h' --include='*.cpp' --exclude-dir=ui --exclude-dir=visualiser '^#include <(QtWidgets/|QWidget|QMessageBox|QDialog|QApplication|Qt3D|qcustomplot)' "$src/$dir")
  if [ -n "$hits" ]; then
    echo "model rung $dir includes a widget header:"
    echo "$hits"
    status=1
  fi
done
# Model files (outside ui/ and visualiser/ folders) include no widget file
# of any rung.
for dir in $rungs; do
  [ "$dir" = desktop ] && continue
  [ -d "$src/$dir" ] || continue
  hits=$(grep -rnE --include='*.h' --include='*.cpp' --exclude-dir=ui --exclude-dir=visualiser '^#include "([a-z]+/)?(ui|visualiser)/' "$src/$dir")
  if [ -n "$hits" ]; then
    echo "model files of $dir include a ui/ header:"
    echo "$hits"
    status=1
  fi
done
# Dialogs go through the prompt: only its Qt implementation (core/ui) uses
# Qt's message box, file dialog and input dialog, in src and programs alike.
hits=$(grep -rnE --include='*.h' --include='*.cpp' 'QMessageBox|QFileDialog|QInputDialog' \
  "$src" "$src/../programs" 2>/dev/null | grep -v "^$src/core/ui/" | grep -vE '^[^:]+:[0-9]+:[[:space:]]*(//|\*)')
if [ -n "$hits" ]; then
  echo "dialogs outside the prompt's Qt implementation (core/ui):"
  echo "$hits"
  status=1
fi
# The wagon libraries use Qt Core, Qt Network and the protobuf runtime only.
if [ -d "$src/wagon" ]; then
  for other in $rungs; do
    hits=$(grep -rn --include='*.h' --include='*.cpp' "^#include \"$other/" "$src/wagon")
    if [ -n "$hits" ]; then
      echo "wagon includes $other, which it may not use:"
      echo "$hits"
      status=1
    fi
  done
  hits=$(grep -rnE --include='*.h' --include='*.cpp' '^#include <(QtWidgets/|QtGui/|QWidget|QMessageBox|QDialog|QApplication|QGuiApplication|Qt3D|qcustomplot)' "$src/wagon")
  if [ -n "$hits" ]; then
    echo "wagon includes a widget header:"
    echo "$hits"
    status=1
  fi
fi
for dir in $rungs; do
  [ -d "$src/$dir" ] || continue
  hits=$(grep -rnE --include='*.h' --include='*.cpp' '^#include "(wagon/|[A-Za-z]+\.pb\.h")' "$src/$dir")
  if [ -n "$hits" ]; then
    echo "$dir includes wagon, which no rung may use:"
    echo "$hits"
    status=1
  fi
done
[ $status -eq 0 ] && echo "ladder holds"
exit $status
