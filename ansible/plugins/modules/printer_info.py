#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: qvsettings developers
# Apache License 2.0 (see https://www.apache.org/licenses/LICENSE-2.0)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: printer_info
short_description: The Quorvant printers of a host and their settings
description:
  - Lists the CUPS queues of the host whose driver has a settings menu,
    with each printer's model, port, link, online state and menu hash,
    through C(qvctl list) on the host.
  - With I(values=true) it also reads each printer (C(qvctl show)) and
    returns every item's value and title.
  - It never changes anything, and runs the same in check mode.
version_added: "0.1.0"
author:
  - qvsettings developers
options:
  printer:
    description:
      - A CUPS queue, a list of them, or C(all) for every queue with a
        settings menu on the host.
    type: raw
    default: all
  values:
    description:
      - Read every item's current value from the printers (they must be on
        USB). A printer that cannot be read fails the task.
    type: bool
    default: false
  qvctl:
    description:
      - The qvctl program on the host, a name looked up in C(PATH) or a path.
    type: str
    default: qvctl
notes:
  - Supports C(check_mode).
seealso:
  - module: qvsettings.printers.printer_settings
  - module: qvsettings.printers.printer_profile
'''

EXAMPLES = r'''
- name: The printers of the branch
  qvsettings.printers.printer_info:
  register: info

- name: Their models and ports
  ansible.builtin.debug:
    msg: "{{ item.queue }}: {{ item.model }} on {{ item.port }} ({{ item.link }})"
  loop: "{{ info.printers }}"

- name: Every value of one printer
  qvsettings.printers.printer_info:
    printer: QA-210
    values: true
  register: qa210
'''

RETURN = r'''
printers:
  description: The printers, in the order named (for C(all), as CUPS lists them).
  returned: always
  type: list
  elements: dict
  contains:
    queue:
      description: The CUPS queue.
      type: str
      sample: QA-210
    model:
      description: The model the printer's menu names.
      type: str
      sample: QA-210
    port:
      description: The port the queue leads to.
      type: str
      sample: USB001
    link:
      description: How qvctl reaches the printer (C(usb), C(raw), ...); null when it cannot.
      type: str
      sample: usb
    online:
      description: Whether the queue is online.
      type: bool
    usb:
      description: Whether the printer is reachable over USB (only then can its values be read).
      type: bool
    menu_hash:
      description: The CRC-32 of the printer's menu file, as settings profiles name it.
      type: str
      sample: crc32:CA61E15E
    items:
      description: >-
        With I(values=true): every item, with C(page), C(index), C(key),
        C(name), C(title), C(value) (the code, null when not reported) and
        C(value_title).
      type: list
      elements: dict
      returned: when I(values=true)
    settings:
      description: >-
        With I(values=true), the item's name from the menu (the same in
        every language; its key when it has none) to its value title, for
        templates.
      type: dict
      returned: when I(values=true)
      sample: {"LineSpacing": "1/6 inch (4.23 mm)"}
'''

import threading

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.qvsettings.printers.plugins.module_utils.qvctl import (
    COMMON_ARGS, Qvctl, QvctlError, messages_of)


def read_values(qv, names, into):
    """qvctl show of the printers named: their documents by queue, or the
    message that fails the task, in into['docs'] or into['error']."""
    try:
        doc = qv.run('show', names)
        if doc['result'] != 'ok' and 'printers' not in doc:
            into['error'] = '%s: %s' % (', '.join(names), messages_of(doc))
            return
        docs = doc['printers'] if 'printers' in doc else [doc]
        for d in docs:
            if 'items' not in d:
                into.setdefault('failed', []).append('%s: %s' % (d.get('printer'), d.get('error') or 'not read'))
        into['docs'] = dict((d.get('printer'), d) for d in docs)
    except QvctlError as e:
        into['error'] = str(e)


def main():
    argument_spec = dict(
        printer=dict(type='raw', default='all'),
        values=dict(type='bool', default=False),
    )
    argument_spec.update(COMMON_ARGS)
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    printer = module.params['printer']
    names = printer if isinstance(printer, list) else [printer]
    names = [str(n) for n in names]
    every = any(n.lower() == 'all' for n in names)
    try:
        qv = Qvctl(module)
        read = {}
        reader = None
        if module.params['values'] and not every:
            # The values are read while the queues are listed.
            reader = threading.Thread(target=read_values, args=(qv, names, read))
            reader.start()
        try:
            queues = qv.queues()
        finally:
            if reader:
                reader.join()
        by_name = dict((q['queue'].lower(), q) for q in queues)
        if every:
            names = [q['queue'] for q in queues]
        unknown = [n for n in names if n.lower() not in by_name]
        if unknown:
            module.fail_json(msg='no printer queue with a settings menu named %s on this host'
                             % ', '.join(unknown))
        if module.params['values'] and every and names:
            read_values(qv, names, read)
    except QvctlError as e:
        module.fail_json(msg=str(e))
    if read.get('error'):
        module.fail_json(msg=read['error'])
    printers = []
    for name in names:
        q = by_name[name.lower()]
        p = dict(queue=q['queue'], model=q['model'], port=q['port'], link=q['route'], online=q['online'],
                 usb=q['usb'], menu_hash=q['menu_hash'])
        if module.params['values']:
            d = read.get('docs', {}).get(name) or {}
            p['items'] = d.get('items', [])
            p['settings'] = dict((i['name'] or i['key'], i['value_title']) for i in p['items'])
            if d.get('route'):
                p['link'] = d['route']
            if d.get('menu_hash'):
                p['menu_hash'] = d['menu_hash']
        printers.append(p)
    result = dict(changed=False, printers=printers)
    if read.get('failed'):
        module.fail_json(msg='; '.join(read['failed']), **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
