#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: qvsettings developers
# Apache License 2.0 (see https://www.apache.org/licenses/LICENSE-2.0)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: printer_profile
short_description: Restore a settings profile on Quorvant printers, or check them against it
description:
  - Compares printers with a settings profile (made with C(qvctl backup))
    and, with I(state=present), sets what differs, through C(qvctl restore)
    and C(qvctl diff) on the host. The printers are worked on at once.
  - With I(state=present) only the items whose value differs are written,
    and each is confirmed by reading it back; the task is C(changed) only
    when a value was written and confirmed. In check mode nothing is sent
    and C(changed) says what would be written.
  - With I(state=checked) nothing is ever written; a printer whose values
    differ from the profile (drift) fails the task, with the items named.
  - In diff mode each item is shown with the printer's value before and the
    profile's after.
  - A damaged profile, a profile of another model (unless
    I(allow_other_model=true)), items or values the printer's menu lacks, a
    printer that cannot be read and a value not confirmed fail the task with
    the printer and the item named.
version_added: "0.1.0"
author:
  - qvsettings developers
options:
  printer:
    description:
      - A CUPS queue, a list of them, or C(all) for every queue with a
        settings menu on the host.
    type: raw
    required: true
  profile:
    description:
      - The text of the settings profile, typically read on the controller
        with C(lookup('file', ...)).
    type: str
    required: true
  state:
    description:
      - C(present) sets on each printer what differs from the profile.
      - C(checked) reports the drift and fails on it, writing nothing.
    type: str
    choices: [present, checked]
    default: present
  allow_other_model:
    description:
      - Use a profile made on another model (qvctl's C(--force)).
    type: bool
    default: false
  allow_unconfirmed:
    description:
      - Accept values that were sent but could not be confirmed by reading
        them back.
    type: bool
    default: false
  qvctl:
    description:
      - The qvctl program on the host, a name looked up in C(PATH) or a path.
    type: str
    default: qvctl
notes:
  - Supports C(check_mode) and C(diff_mode).
  - The printers must be on USB, as the profile is compared with what the
    printer reports.
seealso:
  - module: qvsettings.printers.printer_settings
  - module: qvsettings.printers.printer_info
'''

EXAMPLES = r'''
- name: Fail the hosts whose printers drifted from the branch profile
  qvsettings.printers.printer_profile:
    printer: all
    profile: "{{ lookup('file', 'profiles/passbook-QA-210.profile') }}"
    state: checked

- name: Put the branch profile back where it drifted
  qvsettings.printers.printer_profile:
    printer: all
    profile: "{{ lookup('file', 'profiles/passbook-QA-210.profile') }}"
    state: present
'''

RETURN = r'''
printers:
  description: Per printer, the items changed (or that would be) or drifted.
  returned: always
  type: list
  elements: dict
  contains:
    printer:
      description: The queue.
      type: str
      sample: QA-210
    result:
      description: >-
        qvctl's result for the printer: C(ok), C(unconfirmed) or C(error)
        (I(state=present)); C(match), C(differs) or C(error) (I(state=checked)).
      type: str
      sample: ok
    changed:
      description: Whether values were (or would be) written; C(unknown) where they were not confirmed.
      type: raw
      sample: false
    items:
      description: >-
        I(state=present): the items written or that would be, each with
        C(page), C(key), C(name), C(title), C(before), C(before_title),
        C(after), C(after_title), C(read_back) and C(status).
      type: list
      elements: dict
    drift:
      description: >-
        I(state=checked): the items whose value differs, each with C(page),
        C(key), C(name), C(title), C(before) and C(before_title) (the
        printer's), C(after) and C(after_title) (the profile's).
      type: list
      elements: dict
    missing:
      description: Profile items the printer's menu lacks.
      type: list
      elements: str
    refused:
      description: Profile values the printer's menu does not list.
      type: list
      elements: str
    menu_matches:
      description: Whether the printer's menu is the one the profile was made with.
      type: bool
    error:
      description: Why the printer could not be worked on.
      type: str
      returned: when the printer failed
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.qvsettings.printers.plugins.module_utils.qvctl import (
    COMMON_ARGS, Qvctl, QvctlError, WriteOutcome, diff_of, item_label, messages_of, printers_named,
    value_text)


def drift_of(pdoc):
    return [dict(page=d.get('page'), key=d.get('key'), name=d.get('name'), title=d.get('title'),
                 before=d.get('printer'), before_title=d.get('printer_title'),
                 after=d.get('profile'), after_title=d.get('profile_title'))
            for d in pdoc.get('differences') or []]


def misfit_text(pdoc):
    parts = []
    if pdoc.get('missing'):
        parts.append('not in the printer\'s menu: ' + ', '.join(pdoc['missing']))
    if pdoc.get('refused'):
        parts.append('values the printer\'s menu does not list: ' + ', '.join(pdoc['refused']))
    return '; '.join(parts)


def judge(pdoc, state, module):
    """The printer's report, its diff and the message that fails it (or None)."""
    name = pdoc.get('printer')
    report = dict(printer=name, result=pdoc.get('result'), missing=pdoc.get('missing') or [],
                  refused=pdoc.get('refused') or [], menu_matches=pdoc.get('menu_matches'))
    if pdoc.get('result') == 'error':
        report['error'] = pdoc.get('error') or 'failed'
        report['changed'] = False
        if state == 'present' and pdoc.get('items'):
            outcome = WriteOutcome(name, pdoc, module.check_mode, module.params['allow_unconfirmed'])
            report['items'] = outcome.changed_items
            report['changed'] = outcome.changed()
        return report, None, '%s: %s' % (name, report['error'])
    misfit = misfit_text(pdoc)
    if state == 'checked':
        drift = drift_of(pdoc)
        report['drift'] = drift
        report['changed'] = False
        parts = ['%s is %s, the profile has %s' % (item_label(d), value_text(d['before_title'], d['before']),
                                                  value_text(d['after_title'], d['after'])) for d in drift]
        if misfit:
            parts.append(misfit)
        diff = diff_of(name, drift) if drift else None
        return report, diff, ('%s: drifted: %s' % (name, '; '.join(parts))) if parts else None
    outcome = WriteOutcome(name, pdoc, module.check_mode, module.params['allow_unconfirmed'])
    report.update(outcome.report())
    failure = outcome.failure()
    if misfit:
        failure = (failure + '; ' if failure else '%s: ' % name) + 'not restored: ' + misfit
    diff = diff_of(name, outcome.changed_items) if outcome.changed_items else None
    return report, diff, failure


def main():
    argument_spec = dict(
        printer=dict(type='raw', required=True),
        profile=dict(type='str', required=True),
        state=dict(type='str', default='present', choices=['present', 'checked']),
        allow_other_model=dict(type='bool', default=False),
        allow_unconfirmed=dict(type='bool', default=False),
    )
    argument_spec.update(COMMON_ARGS)
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    state = module.params['state']
    printer = module.params['printer']
    if not isinstance(printer, (str, list)):
        module.fail_json(msg='printer must be a queue, a list of queues or all')
    profile = module.params['profile']
    if not profile.endswith('\n'):
        profile += '\n'
    try:
        qv = Qvctl(module)
        printers = printers_named(qv, printer)
        args = []
        if module.params['allow_other_model']:
            args.append('--force')
        if state == 'present' and module.check_mode:
            args.append('--dry-run')
        command = 'restore' if state == 'present' else 'diff'
        doc = qv.run(command, args + printers + ['-'], data=profile.encode('utf-8'))
        if 'printers' not in doc:
            if doc['result'] in ('usage', 'error'):
                module.fail_json(msg='%s: the profile cannot be used: %s' % (', '.join(printers), messages_of(doc)))
            raise QvctlError("qvctl on this host is too old: its 'qvctl %s --json' lacks 'printers'" % command)
    except QvctlError as e:
        module.fail_json(msg=str(e))
    reports, diffs, failures = [], [], []
    changed = False
    for pdoc in doc['printers']:
        report, diff, failure = judge(pdoc, state, module)
        reports.append(report)
        if diff:
            diffs.append(diff)
        if failure:
            failures.append(failure)
        if report.get('changed'):
            changed = True
    result = dict(changed=changed, printers=reports)
    if module._diff:
        result['diff'] = diffs
    if failures:
        module.fail_json(msg='; '.join(failures), **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
