// Discarding a listed change. git_discard restores a file from the index (or deletes one git does not
// track), so a staged change is unstaged first; the question names what is lost, and the status read
// afterwards tells whether anything was.
import type { GitFileChange } from '../../lib/native';
import { parseDiff } from './diff';
import { shownPath, splitRename } from './gitpath';

/** A staged change is taken out of the index before it is discarded; a file in conflict is left to git. */
export function unstagesFirst(c: GitFileChange): boolean {
  return c.staged && c.status !== 'conflicted';
}

/** Which parts of a change git_diff answered: what is staged, and edits made since. */
export function diffParts(text: string): { staged: boolean; unstaged: boolean } {
  const titles = parseDiff(text).map((s) => s.title);
  return { staged: titles.includes('Staged'), unstaged: titles.includes('Unstaged') };
}

/**
 * The question's sentence: exactly what the discard throws away. `diff` is git_diff's answer for the
 * change, or null when it could not be read.
 */
export function discardQuestion(c: GitFileChange, diff: string | null): string {
  const name = shownPath(c.path, c.status);
  const edited = diff === null ? null : diffParts(diff).unstaged;
  const since = (joiner: string) => (edited === null ? `, ${joiner} any edit made since it was staged` : edited ? `, ${joiner} the edits made since it was staged` : '');
  if (c.status === 'untracked') return `${name} is not tracked by git: discarding deletes the file.`;
  if (!unstagesFirst(c)) return `${name} goes back to its last committed or staged state. Your changes are lost.`;
  switch (c.status) {
    case 'added':
    case 'copied':
      return `${name} is a new file, never committed: discarding unstages it and deletes the file${since('with')}.`;
    case 'renamed': {
      const { from, to } = splitRename(c.path);
      return `The rename is undone: ${from ?? to} comes back as last committed, and ${to} is deleted${since('with')}.`;
    }
    case 'deleted':
      return `${name} comes back as last committed: its staged deletion is undone.`;
    default:
      return edited === false
        ? `The staged changes to ${name} are lost: it goes back to its last commit.`
        : `The staged changes to ${name}${since('and')} are lost: it goes back to its last commit.`;
  }
}

// The names a listed change stands for (both of a rename), as plain names.
function names(path: string): string[] {
  const { from, to } = splitRename(path);
  return from === null ? [to] : [from, to];
}

/**
 * What to say once a discard ran and the status was read again: null when the change is no longer
 * listed, else whether nothing at all was discarded (the same entries and the same diff as before) or
 * only part of it.
 */
export function discardOutcome(
  c: GitFileChange,
  before: { files: GitFileChange[]; diff: string | null },
  after: { files: GitFileChange[]; diff: string | null },
): string | null {
  const mine = names(c.path);
  const of = (files: GitFileChange[]) =>
    files
      .filter((f) => names(f.path).some((n) => mine.includes(n)))
      .map((f) => `${f.staged ? 's' : 'u'}:${f.status}:${f.path}`)
      .sort()
      .join('\n');
  const left = of(after.files);
  if (left === '') return null;
  const name = shownPath(c.path, c.status);
  if (left === of(before.files) && before.diff !== null && before.diff === after.diff)
    return `Nothing was discarded: ${name} still has all its changes. git could not discard them.`;
  return `${name} still has changes: git could not discard them all.`;
}
