// Texts shortened for a label, counted in what the reader sees as one character (an emoji with its
// skin tone or joined family, a flag, a letter with its accents), so a cut never splits one.

const graphemes = typeof Intl !== 'undefined' && 'Segmenter' in Intl ? new Intl.Segmenter(undefined, { granularity: 'grapheme' }) : null;

/** The first n characters of s. */
export function firstChars(s: string, n: number): string {
  let end = 0;
  let taken = 0;
  if (graphemes) {
    for (const g of graphemes.segment(s)) {
      if (taken++ === n) break;
      end = g.index + g.segment.length;
    }
    return s.slice(0, end);
  }
  for (; taken < n && end < s.length; taken++) end += (s.codePointAt(end) ?? 0) > 0xffff ? 2 : 1;
  return s.slice(0, end);
}

/** The text whole when it has at most n characters, else its first n - 1 and "…". */
export function cutText(s: string, n: number): string {
  const kept = firstChars(s, n);
  return kept.length === s.length ? s : firstChars(s, n - 1) + '…';
}
