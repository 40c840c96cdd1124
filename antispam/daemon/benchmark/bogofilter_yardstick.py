#!/usr/bin/env python3
"""bogofilter (Debian's package) on the same halves of a corpus as the
daemon benchmarks: trained on the messages with an even position in each
folder's sorted listing (one bulk run per class), then run once per
held-out message, as a mail server calls it. Prints messages per second of
the per-message runs and false positives, false negatives and unsure in the
daemon benchmarks' terms: a false negative is spam not judged spam (unsure
included), unsure is a message bogofilter judged neither ham nor spam.

    bogofilter_yardstick.py CORPUS     (CORPUS/ham/*.eml, CORPUS/spam/*.eml)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def halves(corpus):
    train, held_out = {}, {}
    for kind in ('ham', 'spam'):
        folder = os.path.join(corpus, kind)
        names = sorted(n for n in os.listdir(folder) if n.endswith('.eml'))
        paths = [os.path.join(folder, n) for n in names]
        train[kind], held_out[kind] = paths[0::2], paths[1::2]
    return train, held_out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    program = shutil.which('bogofilter')
    if not program:
        print('bogofilter: not installed (apt-get install bogofilter), no yardstick')
        return
    train, held_out = halves(sys.argv[1])
    home = tempfile.mkdtemp(prefix='bogofilter-yardstick-')
    try:
        start = time.monotonic()
        for kind, flag in (('ham', '-n'), ('spam', '-s')):
            for at in range(0, len(train[kind]), 200):
                subprocess.run([program, '-d', home, flag, '-B'] + train[kind][at:at + 200], check=True)
        training = time.monotonic() - start
        verdicts = {'ham': {}, 'spam': {}}
        start = time.monotonic()
        for kind in ('ham', 'spam'):
            for path in held_out[kind]:
                # Exit codes: 0 spam, 1 ham, 2 unsure, 3 error.
                code = subprocess.run([program, '-d', home, '-I', path]).returncode
                verdicts[kind][code] = verdicts[kind].get(code, 0) + 1
        judging = time.monotonic() - start
    finally:
        shutil.rmtree(home, ignore_errors=True)
    ham, spam = len(held_out['ham']), len(held_out['spam'])
    fp = verdicts['ham'].get(0, 0)
    fn = spam - verdicts['spam'].get(0, 0)
    unsure = verdicts['ham'].get(2, 0) + verdicts['spam'].get(2, 0)
    errors = verdicts['ham'].get(3, 0) + verdicts['spam'].get(3, 0)
    print('bogofilter, same halves: trained on %d messages in %.1f s (bulk)' %
          (len(train['ham']) + len(train['spam']), training))
    print('bogofilter per message:  %8.1f messages/s (one process per message)' % ((ham + spam) / judging))
    print('bogofilter false positives: %6.2f %% (%d of %d ham)' % (100.0 * fp / max(ham, 1), fp, ham))
    print('bogofilter false negatives: %6.2f %% (%d of %d spam)' % (100.0 * fn / max(spam, 1), fn, spam))
    print('bogofilter unsure:          %6.2f %% (%d of %d)' % (100.0 * unsure / max(ham + spam, 1), unsure, ham + spam))
    if errors:
        print('bogofilter errors: %d' % errors)


if __name__ == '__main__':
    main()
