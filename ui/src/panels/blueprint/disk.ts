// The blueprint file read again after someone else (an agent task) may have written it.

export interface EditorText {
  /** The editor's text. */
  text: string;
  /** The file's text as last read or saved; null when there was no file. */
  stored: string | null;
  /** The file's newer text the user was told about and has not yet loaded or set aside, else null. */
  onDisk: string | null;
}

/**
 * The editor once the file reads `disk` (null: no file): unchanged when the file is what was read;
 * the new text when the editor had no edits; with edits, those stay and the change on disk is
 * said, unless the file now holds just what the editor holds.
 */
export function followDisk(now: EditorText, disk: string | null): EditorText {
  const read = now.stored ?? '';
  // The file is back to what was read: a change said before is not there any more.
  if (disk === now.stored || (disk ?? '') === read) return now.onDisk === null ? now : { ...now, onDisk: null };
  if (now.text === read) return { text: disk ?? '', stored: disk, onDisk: null };
  if ((disk ?? '') === now.text) return { text: now.text, stored: disk, onDisk: null };
  // A file gone under edits: the next Save writes it again, nothing to load instead.
  if (disk === null) return now;
  return { ...now, onDisk: disk };
}
