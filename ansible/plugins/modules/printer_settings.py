#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: qvsettings developers
# Apache License 2.0 (see https://www.apache.org/licenses/LICENSE-2.0)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: printer_settings
short_description: Set items of Quorvant printers to values
description:
  - Sets the items named to the values given on a printer queue, or on every
    queue of the host with a settings menu, through C(qvctl set) on the host.
  - The printer is read first, and a value it already holds is not written
    again; the rest is written and confirmed by reading it back. The task is
    C(changed) only when a value was written and confirmed.
  - In check mode qvctl's dry run reads the printer and sends nothing;
    C(changed) says what would be written.
  - In diff mode each item is shown with its value before and after.
  - A value the printer did not confirm fails the task, naming the printer
    and the item. A printer that is only reached without read-back (a RAW
    job through CUPS) fails the task too, unless I(allow_unconfirmed=true).
version_added: "0.1.0"
author:
  - qvsettings developers
options:
  printer:
    description:
      - The CUPS queue of the printer, or C(all) for every queue with a
        settings menu on the host.
    type: str
    required: true
  settings:
    description:
      - Item name to value. The item is its key (as C(qvctl show) prints
        it), its name from the menu, or its title in any language qvctl
        takes; C(PAGE:ITEM) where a title fits items of two pages.
      - The value is the value's title (whole or up to its bracket) or its
        value code; C(#N) is always the code.
    type: dict
    required: true
  allow_unconfirmed:
    description:
      - Accept values sent where nothing can be read back (C(changed) is
        then C(unknown) for that printer, and the task is changed).
    type: bool
    default: false
  qvctl:
    description:
      - The qvctl program on the host, a name looked up in C(PATH) or a path.
    type: str
    default: qvctl
notes:
  - Supports C(check_mode) and C(diff_mode).
  - Needs qvctl of the Debian package qvsettings on the host.
seealso:
  - module: qvsettings.printers.printer_profile
  - module: qvsettings.printers.printer_info
'''

EXAMPLES = r'''
- name: Slow printing on every printer of the branch
  qvsettings.printers.printer_settings:
    printer: all
    settings:
      Print speed: Low

- name: Line spacing and emulation on one queue, by title and by code
  qvsettings.printers.printer_settings:
    printer: QA-210
    settings:
      Line spacing: 1/8 inch
      "23": 2
'''

RETURN = r'''
printers:
  description: Per printer, what was or would be written.
  returned: always
  type: list
  elements: dict
  contains:
    printer:
      description: The queue.
      type: str
      sample: QA-210
    route:
      description: How the printer is reached (C(usb), C(raw), C(port-file), ...).
      type: str
      sample: usb
    changed:
      description: C(true), C(false), or C(unknown) where values were sent without read-back.
      type: raw
      sample: true
    items:
      description: >-
        The items written (status C(confirmed)), that would be written
        (C(would-send), check mode) or sent without read-back
        (C(unconfirmed)), each with C(page), C(key), C(name), C(title),
        C(before), C(before_title), C(after), C(after_title), C(read_back)
        and C(status).
      type: list
      elements: dict
    failed:
      description: The items not confirmed (C(mismatch), C(not-read-back), C(failed), C(not-sent)).
      type: list
      elements: dict
    skipped:
      description: The keys of the items the printer already held.
      type: list
      elements: str
      sample: ["21"]
'''

from concurrent.futures import ThreadPoolExecutor

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.qvsettings.printers.plugins.module_utils.qvctl import (
    COMMON_ARGS, Qvctl, QvctlError, WriteOutcome, diff_of, messages_of, printers_named)


def set_one(qv, printer, settings, check_mode, allow_unconfirmed):
    """qvctl set on one printer: its WriteOutcome, or the message that fails it."""
    args = [printer] + ['%s=%s' % (k, v) for k, v in settings.items()]
    if check_mode:
        args.append('--dry-run')
    doc = qv.run('set', args)
    if 'items' not in doc:
        return None, '%s: %s' % (printer, messages_of(doc))
    if doc['result'] == 'error' and not doc['items']:
        return None, '%s: %s' % (printer, messages_of(doc))
    outcome = WriteOutcome(printer, doc, check_mode, allow_unconfirmed)
    failure = outcome.failure()
    if not failure and doc['result'] == 'error':
        failure = '%s: %s' % (printer, messages_of(doc))
    return outcome, failure


def main():
    argument_spec = dict(
        printer=dict(type='str', required=True),
        settings=dict(type='dict', required=True),
        allow_unconfirmed=dict(type='bool', default=False),
    )
    argument_spec.update(COMMON_ARGS)
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    settings = module.params['settings']
    if not settings:
        module.fail_json(msg='settings names no item')
    for key, value in settings.items():
        if value is None or isinstance(value, (dict, list)):
            module.fail_json(msg='settings: the value of "%s" must be a title or a code' % key)
    try:
        qv = Qvctl(module)
        printers = printers_named(qv, module.params['printer'])
        reports, failures, diffs = [], [], []
        changed = False
        # The printers side by side, each a qvctl of its own.
        with ThreadPoolExecutor(max_workers=min(len(printers), 16)) as pool:
            runs = list(pool.map(lambda p: set_one(qv, p, settings, module.check_mode,
                                                   module.params['allow_unconfirmed']), printers))
        for printer, (outcome, failure) in zip(printers, runs):
            if failure:
                failures.append(failure)
            if outcome is None:
                continue
            reports.append(outcome.report())
            if outcome.changed():
                changed = True
            if outcome.changed_items:
                diffs.append(diff_of(printer, outcome.changed_items))
    except QvctlError as e:
        module.fail_json(msg=str(e))
    result = dict(changed=changed, printers=reports)
    if module._diff:
        result['diff'] = diffs
    if failures:
        module.fail_json(msg='; '.join(failures), **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
