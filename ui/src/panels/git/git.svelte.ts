// The git panel's rows: the changes of a status as one list (staged first), with a heading row per
// group, so tens of thousands of changes scroll in one virtual list.
import type { GitFileChange } from '../../lib/native';

export type GitRow = { kind: 'head'; title: string; count: number } | { kind: 'change'; change: GitFileChange; key: string };

export function changeRows(files: GitFileChange[]): GitRow[] {
  const staged = files.filter((f) => f.staged);
  const unstaged = files.filter((f) => !f.staged);
  const rows: GitRow[] = [];
  const group = (title: string, list: GitFileChange[], tag: string) => {
    if (list.length === 0) return;
    rows.push({ kind: 'head', title, count: list.length });
    for (const c of list) rows.push({ kind: 'change', change: c, key: `${tag}:${c.path}` });
  };
  group('Staged', staged, 's');
  group('Changes', unstaged, 'u');
  return rows;
}

// What `git branch` prints in place of a branch name while HEAD is on no branch (detached, or in the
// middle of a rebase or a bisect): not something to switch to.
const NO_BRANCH = /^\((HEAD detached (at|from) |no branch)/;

export function switchableBranches(branches: string[]): string[] {
  return branches.filter((b) => !NO_BRANCH.test(b));
}
