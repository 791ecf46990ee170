// The file tree as rows on screen: open folders show their children, a filter shows the entries whose
// path holds it with their folders opened. Only the rows are built; the list draws those in view.
import type { FileNode } from '../../lib/native';
import { searchFold } from '../../lib/fold';

export interface Row {
  node: FileNode;
  depth: number;
  open: boolean;
}

// A name as typed and as stored compare alike.
const folded = searchFold;

export function visibleRows(root: FileNode, expanded: ReadonlySet<string>, filter = ''): Row[] {
  const rows: Row[] = [];
  const needle = folded(filter.trim());
  if (needle === '') {
    const walk = (nodes: FileNode[], depth: number) => {
      for (const n of nodes) {
        const open = n.dir && expanded.has(n.path);
        rows.push({ node: n, depth, open });
        if (open) walk(n.children, depth + 1);
      }
    };
    walk(root.children, 0);
    return rows;
  }
  // A folder is shown when it or anything below it matches; one that matches only below is opened.
  const walk = (nodes: FileNode[], depth: number): void => {
    for (const n of nodes) {
      const at = rows.length;
      const self = folded(n.path).includes(needle);
      if (!n.dir) {
        if (self) rows.push({ node: n, depth, open: false });
        continue;
      }
      rows.push({ node: n, depth, open: true });
      walk(n.children, depth + 1);
      if (rows.length === at + 1 && !self) rows.pop();
      else if (rows.length === at + 1) rows[at].open = false;
    }
  };
  walk(root.children, 0);
  return rows;
}

/** The folders that hold path, so opening a file shows where it is. */
export function ancestors(path: string): string[] {
  const parts = path.split('/');
  return parts.slice(0, -1).map((_, i) => parts.slice(0, i + 1).join('/'));
}

/**
 * Type-ahead: the row a typed prefix moves to, searching from the row after `from` (from the row
 * itself when the prefix grows, so typing "ma" stays on "main.dart"), wrapping around.
 */
export function nextByPrefix(rows: Row[], from: number, prefix: string, growing: boolean): number {
  const p = folded(prefix);
  const n = rows.length;
  for (let k = growing ? 0 : 1; k <= n; k++) {
    const i = (((from + k) % n) + n) % n;
    if (rows[i] && folded(rows[i].node.name).startsWith(p)) return i;
  }
  return from;
}

/**
 * What type-ahead has gathered: letters typed within a second of each other add up. Timed on the
 * monotonic clock, so a system clock put back does not join every letter typed for as long.
 */
export class TypeAhead {
  private typed = '';
  private at = -Infinity;

  /** The prefix after key, and whether it grew the one before. */
  key(key: string): { typed: string; growing: boolean } {
    const now = performance.now();
    const growing = now - this.at < 1000;
    this.typed = growing ? this.typed + key : key;
    this.at = now;
    return { typed: this.typed, growing };
  }
}

/**
 * The project-relative path a tool event of the agent names (its summary: "path" or "path (N lines)"),
 * or null when it lies outside the project.
 */
export function agentPath(tool: string, summary: string, projectPath: string): string | null {
  let p = tool === 'write_to_file' ? summary.replace(/ \(\d+ lines?\)$/, '') : summary;
  p = p.trim();
  const root = projectPath.replace(/\/+$/, '');
  if (p.startsWith('/')) {
    if (!p.startsWith(root + '/')) return null;
    p = p.slice(root.length + 1);
  }
  const out: string[] = [];
  for (const part of p.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') {
      if (out.length === 0) return null;
      out.pop();
    } else out.push(part);
  }
  return out.length > 0 ? out.join('/') : null;
}
