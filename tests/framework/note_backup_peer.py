#!/usr/bin/env python3
# An independent producer and reader of the backup layout: a big-endian
# 32-bit count, then per note three strings (32-bit byte length, UTF-16 code
# units, 0xFFFFFFFF for null) and two date-times (64-bit Julian day, 32-bit
# milliseconds since midnight, 8-bit `Qt::TimeSpec`, 0 = local time) in the
# order identifier, title, created, modified, content.
#   write FILE JSON-NOTES COUNT CUT   (COUNT -1: the number of notes; CUT:
#                                      bytes dropped from the end)
#   read FILE                         (prints the notes as JSON)
import datetime, json, struct, sys
def text(s):
    if s is None:
        return struct.pack('>I', 0xFFFFFFFF)
    b = s.encode('utf-16-be')
    return struct.pack('>I', len(b)) + b
def moment(v):
    y, m, d, h, mi, s, ms = v
    jd = datetime.date(y, m, d).toordinal() + 1721425
    return struct.pack('>qIb', jd, ((h * 60 + mi) * 60 + s) * 1000 + ms, 0)
if sys.argv[1] == 'write':
    notes = json.loads(sys.argv[3])
    count = int(sys.argv[4])
    out = struct.pack('>i', len(notes) if count == -1 else count)
    for n in notes:
        out += text(n[0]) + text(n[1]) + moment(n[2]) + moment(n[3]) + text(n[4])
    cut = int(sys.argv[5])
    open(sys.argv[2], 'wb').write(out[:len(out) - cut] if cut else out)
else:
    data = open(sys.argv[2], 'rb').read()
    pos = 0
    def take(fmt):
        global pos
        v = struct.unpack_from(fmt, data, pos)
        pos += struct.calcsize(fmt)
        return v
    def rtext():
        (n,) = take('>I')
        if n == 0xFFFFFFFF:
            return None
        global pos
        s = data[pos:pos + n].decode('utf-16-be')
        pos += n
        return s
    def rmoment():
        jd, ms, timespec = take('>qIb')
        d = datetime.date.fromordinal(jd - 1721425)
        return [d.year, d.month, d.day, ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000, timespec]
    (count,) = take('>i')
    notes = [[rtext(), rtext(), rmoment(), rmoment(), rtext()] for _ in range(count)]
    if pos != len(data):
        sys.exit('trailing bytes')
    print(json.dumps(notes))
