// A change's diff for the side-by-side view: git_diff answers unified text in up to two sections
// ("# staged", "# unstaged"); each becomes the old and the new side of its hunks, with a line that
// marks where each hunk starts, so the two sides line up hunk by hunk.

export interface DiffSection {
  title: 'Staged' | 'Unstaged' | 'Changes';
  old: string;
  new: string;
  /** A binary file, a mode change: git's text when there are no hunks to show side by side. */
  note: string;
}

export function parseDiff(text: string): DiffSection[] {
  if (text.trim() === '(no diff)' || text.trim() === '') return [];
  const sections: { title: DiffSection['title']; lines: string[] }[] = [];
  for (const line of text.split('\n')) {
    if (line === '# staged') sections.push({ title: 'Staged', lines: [] });
    else if (line === '# unstaged') sections.push({ title: 'Unstaged', lines: [] });
    else {
      if (sections.length === 0) sections.push({ title: 'Changes', lines: [] });
      sections[sections.length - 1].lines.push(line);
    }
  }
  return sections.map(({ title, lines }) => {
    // A file in conflict gets a combined diff (a column per parent): its lines read right only as
    // git printed them.
    if (lines.some((l) => l.startsWith('@@@'))) return { title, old: '', new: '', note: lines.join('\n').trim() };
    const old: string[] = [];
    const now: string[] = [];
    const head: string[] = [];
    let inHunk = false;
    for (const l of lines) {
      if (l.startsWith('@@')) {
        inHunk = true;
        old.push(l);
        now.push(l);
      } else if (!inHunk) head.push(l);
      else if (l.startsWith('+')) now.push(l.slice(1));
      else if (l.startsWith('-')) old.push(l.slice(1));
      else if (l.startsWith(' ')) {
        old.push(l.slice(1));
        now.push(l.slice(1));
      } else if (l === '') {
        // the blank line a section ends with
      } else if (l.startsWith('\\')) {
        // "\ No newline at end of file"
      } else if (l.startsWith('diff --git')) {
        inHunk = false;
        head.push(l);
      }
    }
    const hunks = old.length > 0 || now.length > 0;
    return { title, old: old.join('\n'), new: now.join('\n'), note: hunks ? '' : head.join('\n').trim() };
  });
}
