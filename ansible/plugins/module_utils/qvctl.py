# -*- coding: utf-8 -*-
# Copyright: qvsettings developers
# Apache License 2.0 (see https://www.apache.org/licenses/LICENSE-2.0)
"""What the modules of qvsettings.printers share: running qvctl --json on
the host and reading its one JSON document, and the report per item of a
write (qvctl set and restore)."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os

# The options every module takes.
COMMON_ARGS = dict(
    qvctl=dict(type='str', default='qvctl'),
)

# Item statuses of qvctl set and restore.
WRITTEN = ('confirmed',)
WOULD_WRITE = ('would-send',)
UNCONFIRMED = ('unconfirmed',)  # sent on a route that cannot read back
FAILED = ('mismatch', 'not-read-back', 'failed', 'not-sent')


class QvctlError(Exception):
    """A run of qvctl that the module cannot use, worded for the user."""


class Qvctl(object):
    """qvctl on this host, run with --json."""

    def __init__(self, module):
        self.module = module
        name = module.params.get('qvctl') or 'qvctl'
        if '/' in name:
            path = name if os.path.isfile(name) and os.access(name, os.X_OK) else None
        else:
            path = module.get_bin_path(name)
        if not path:
            raise QvctlError(
                "qvctl (%s) is not installed on this host: install the Debian package qvsettings" % name)
        self.path = path

    def run(self, command, args, data=None, needs=()):
        """Runs `qvctl COMMAND --json ARGS...` (with `data` on standard input)
        and returns its document. `needs` are the keys the document must have
        (besides `result`); a qvctl without them is too old."""
        argv = [self.path, command, '--json'] + [str(a) for a in args]
        rc, out, err = self.module.run_command(argv, data=data, binary_data=True)
        try:
            doc = json.loads(out)
        except ValueError:
            raise QvctlError(
                "qvctl %s printed no JSON document (exit status %d): qvctl on this host is too old or broken%s"
                % (command, rc, (": " + err.strip()) if err.strip() else ""))
        if not isinstance(doc, dict):
            raise QvctlError("qvctl %s printed no JSON object: qvctl on this host is too old or broken" % command)
        missing = [k for k in ('result',) + tuple(needs) if k not in doc]
        if missing:
            raise QvctlError(
                "qvctl on this host is too old: its 'qvctl %s --json' lacks %s; install a newer qvsettings"
                % (command, ', '.join("'%s'" % k for k in missing)))
        doc['_rc'] = rc
        return doc

    def queues(self):
        """The queues with a settings menu, as qvctl list gives them."""
        doc = self.run('list', [], needs=('printers',))
        if doc['result'] != 'ok':
            raise QvctlError('qvctl list: ' + messages_of(doc))
        printers = doc['printers']
        for p in printers:
            for key in ('queue', 'model', 'port', 'online', 'usb', 'menu', 'route', 'menu_hash'):
                if key not in p:
                    raise QvctlError(
                        "qvctl on this host is too old: 'qvctl list --json' lacks '%s'; install a newer qvsettings"
                        % key)
        return [p for p in printers if p['menu']]


def messages_of(doc, default='qvctl failed'):
    """The messages of a document that reports a failure, on one line each."""
    msgs = doc.get('messages') or []
    if doc.get('error'):
        msgs = [doc['error']] + [m for m in msgs if m != doc['error']]
    return '; '.join(m.replace('\n', ' ') for m in msgs) or default


def printers_named(qv, printer):
    """The queues a `printer` option names: one, a list, or 'all' (every
    queue with a menu). Names are kept as given."""
    names = printer if isinstance(printer, list) else [printer]
    names = [str(n) for n in names]
    if any(n.lower() == 'all' for n in names):
        queues = [q['queue'] for q in qv.queues()]
        if not queues:
            raise QvctlError('there is no printer queue with a settings menu on this host')
        return queues
    if not names:
        raise QvctlError('no printer named')
    return names


def item_label(item):
    """An item as a message names it: PAGE:KEY and its title."""
    return '%s:%s (%s)' % (item.get('page'), item.get('key'), item.get('title') or item.get('name'))


def item_report(item):
    """The item of a set or restore document as the modules return it."""
    return dict(
        page=item.get('page'), key=item.get('key'), name=item.get('name'), title=item.get('title'),
        before=item.get('from'), before_title=item.get('from_title'),
        after=item.get('to'), after_title=item.get('to_title'),
        read_back=item.get('read_back'), status=item.get('status'))


def value_text(title, code):
    if code is None:
        return '(not read)'
    return '%s [%s]' % (title, code) if title else str(code)


def diff_of(printer, items, before_key='before', after_key='after'):
    """One diff for Ansible's --diff: a line per item, before and after."""
    before = ''
    after = ''
    for it in items:
        label = '%s:%s %s' % (it['page'], it['key'], it['title'] or it['name'])
        before += '%s = %s\n' % (label, value_text(it.get(before_key + '_title'), it.get(before_key)))
        after += '%s = %s\n' % (label, value_text(it.get(after_key + '_title'), it.get(after_key)))
    return dict(before_header='%s (printer)' % printer, after_header='%s (wanted)' % printer,
                before=before, after=after)


class WriteOutcome(object):
    """What a set or restore did to one printer, judged item by item."""

    def __init__(self, printer, doc, check_mode, allow_unconfirmed):
        self.printer = printer
        self.items = [item_report(i) for i in doc.get('items') or []]
        self.route = doc.get('route')
        self.written = [i for i in self.items if i['status'] in WRITTEN]
        self.would = [i for i in self.items if i['status'] in WOULD_WRITE]
        self.unconfirmed = [i for i in self.items if i['status'] in UNCONFIRMED]
        self.failed = [i for i in self.items if i['status'] in FAILED]
        self.changed_items = self.written + self.would + self.unconfirmed
        self.check_mode = check_mode
        self.allow_unconfirmed = allow_unconfirmed

    def changed(self):
        """True, False, or 'unknown' when values went where nothing reads
        them back."""
        if self.unconfirmed:
            return 'unknown'
        return bool(self.written or self.would)

    def failure(self):
        """The message that fails the task for this printer, or None."""
        parts = []
        for it in self.failed:
            if it['status'] == 'mismatch':
                parts.append('%s: wrote %s, the printer read back %s' % (
                    item_label(it), value_text(it['after_title'], it['after']), it['read_back']))
            elif it['status'] == 'not-read-back':
                parts.append('%s: written, but the printer did not answer the read-back' % item_label(it))
            else:
                parts.append('%s: %s' % (item_label(it), it['status']))
        if self.unconfirmed and not self.allow_unconfirmed and not self.check_mode:
            parts.append('sent through %s, where nothing can be read back, so not confirmed: %s '
                         '(allow_unconfirmed: true accepts this)'
                         % (self.route, ', '.join(item_label(i) for i in self.unconfirmed)))
        if not parts:
            return None
        return '%s: %s' % (self.printer, '; '.join(parts))

    def report(self):
        return dict(printer=self.printer, route=self.route, changed=self.changed(),
                    items=self.changed_items, failed=self.failed,
                    skipped=[i['key'] for i in self.items if i['status'] == 'skipped'])
