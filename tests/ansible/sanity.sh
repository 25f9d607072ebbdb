#!/usr/bin/env bash
# ansible-test sanity on the collection, the tests that run here without
# downloads (ansible-doc, import, pep8, pylint, runtime-metadata,
# validate-modules and yamllint fetch pip and their requirements into a
# virtual environment first; the tests of the collection run ansible-doc on
# every module instead).
#
#   tests/ansible/sanity.sh COLLECTION_DIR
set -euo pipefail
collection=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/qv-ansible-sanity.XXXXXX)
trap 'rm -rf "$work"' EXIT
dest=$work/ansible_collections/qvsettings/printers
mkdir -p "$(dirname "$dest")"
cp -r "$collection" "$dest"
find "$dest" -name __pycache__ -prune -exec rm -rf {} +
cd "$dest"
export HOME=$work ANSIBLE_LOCAL_TEMP=$work/tmp
python=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
tests=(action-plugin-docs changelog compile empty-init future-import-boilerplate ignores line-endings
  metaclass-boilerplate no-assert no-basestring no-dict-iteritems no-dict-iterkeys no-dict-itervalues
  no-get-exception no-illegal-filenames no-main-display no-smart-quotes no-unicode-literals pslint
  replace-urlopen shebang shellcheck symlinks use-argspec-type-path use-compat-six)
args=()
for t in "${tests[@]}"; do args+=(--test "$t"); done
ansible-test sanity --python "$python" --color no "${args[@]}"
