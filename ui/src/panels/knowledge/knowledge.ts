// What the knowledge panel says about documentation indexing and recalled memories.
import type { DocsIndexProgress, DocsStatus } from '../../lib/native';
import { formatCount } from '../../lib/numbers';

/** The line under the progress bar for one progress event. */
export function progressText(p: DocsIndexProgress): string {
  switch (p.phase) {
    case 'resolve':
      return p.total === 1 ? 'Found 1 pinned package.' : `Found ${p.total} pinned packages.`;
    case 'fetch':
      return `Fetching ${p.package} (${p.current} of ${p.total})…`;
    case 'cached':
      return `${p.package} is already indexed (${p.current} of ${p.total}).`;
    case 'done':
      return 'Done.';
  }
}

/** The bar's value from 0 to 1; a project without packages is done at once. */
export function progressValue(p: DocsIndexProgress): number {
  if (p.phase === 'done' || p.total === 0) return p.phase === 'done' ? 1 : 0;
  return Math.min(1, Math.max(0, p.current / p.total));
}

/** A recall score for people: two decimals, or a dash where there is none. */
export function scoreText(score: number | null | undefined): string {
  return typeof score === 'number' && Number.isFinite(score) ? score.toFixed(2) : '–';
}

/**
 * What the counts say of packages without documentation: the index run reports no fetch failure of
 * its own (a registry down, a name it does not know), so this is where the user learns of one.
 */
export function missingText(s: DocsStatus): string {
  const missing = s.packages - s.indexed;
  if (missing <= 0) return '';
  const which = s.packages === 1 ? 'The pinned package has' : missing === 1 ? `1 of ${s.packages} pinned packages has` : `${missing} of ${s.packages} pinned packages have`;
  return `${which} no documentation: the registry did not answer, or has none for that version. Indexing again tries again.`;
}

/**
 * What a finished run that found no pinned package says: which files give the versions, since a
 * project whose lock file is another package manager's has none of them.
 */
export function noPinsText(p: DocsIndexProgress | null): string {
  if (p?.phase !== 'done' || p.total !== 0) return '';
  return "No pinned package versions found. They are read from the project folder's pubspec.lock, and from its package-lock.json for the packages its package.json names; yarn.lock and pnpm-lock.yaml are not read.";
}

/** What the list leaves out: memory_list gives only the newest memories of a project. */
export function listedText(shown: number, count: number): string {
  if (count <= shown) return '';
  return `The newest ${formatCount(shown)} of ${formatCount(count)} memories are listed. The agent recalls from all of them, and search finds any.`;
}
