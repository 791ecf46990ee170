// Paths as git prints them in its short status. The commands take the same text back unchanged (they
// read the quoting and the rename arrow themselves); the view shows the names as the user knows them.

/** A name git quoted ("a b.txt", octal escapes for non-ASCII bytes) as the plain name. */
export function unquote(name: string): string {
  if (name.length < 2 || !name.startsWith('"') || !name.endsWith('"')) return name;
  const bytes: number[] = [];
  const body = name.slice(1, -1);
  const enc = new TextEncoder();
  const simple: Record<string, number> = { a: 7, b: 8, t: 9, n: 10, v: 11, f: 12, r: 13, '"': 34, '\\': 92 };
  for (let i = 0; i < body.length; i++) {
    const c = body[i];
    if (c !== '\\') {
      bytes.push(...enc.encode(c));
      continue;
    }
    const rest = body.slice(i + 1);
    const oct = /^[0-7]{3}/.exec(rest);
    if (oct) {
      bytes.push(parseInt(oct[0], 8));
      i += 3;
    } else if (rest[0] in simple) {
      bytes.push(simple[rest[0]]);
      i += 1;
    } else bytes.push(92);
  }
  return new TextDecoder().decode(new Uint8Array(bytes));
}

/** The two names of a rename or copy ("old -> new", each possibly quoted); from is null when there is no arrow. */
export function splitRename(path: string): { from: string | null; to: string } {
  const m = /^("(?:[^"\\]|\\.)*"|[^"].*?) -> ("(?:[^"\\]|\\.)*"|[^"].*)$/.exec(path);
  return m ? { from: unquote(m[1]), to: unquote(m[2]) } : { from: null, to: unquote(path) };
}

/** What the change list shows for a status path; only a rename or a copy has two names. */
export function shownPath(path: string, status: string): string {
  if (status !== 'renamed' && status !== 'copied') return unquote(path);
  const { from, to } = splitRename(path);
  return from === null ? to : `${from} → ${to}`;
}
