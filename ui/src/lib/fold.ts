/**
 * A text as a search compares it: in lower case, and with an accent written as a letter and a
 * combining mark (as names copied from some systems spell "é") made one character, as a keyboard types it.
 * Turkish dotted and dotless i both search as i: "İ" lowers to "i" and a combining dot, and the
 * lower case a Turkish keyboard gives for "I" is "ı", so either way round a plain i would find nothing.
 */
export function searchFold(text: string): string {
  const lower = text.toLowerCase();
  return /[^\x00-\x7f]/.test(lower) ? lower.normalize('NFC').replace(/i\u0307|ı/g, 'i') : lower;
}
