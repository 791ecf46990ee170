/**
 * A text as a search compares it: in lower case, and with an accent written as a letter and a
 * combining mark (as names copied from some systems spell "é") made one character, as a keyboard types it.
 */
export function searchFold(text: string): string {
  const lower = text.toLowerCase();
  return /[^\x00-\x7f]/.test(lower) ? lower.normalize('NFC') : lower;
}
