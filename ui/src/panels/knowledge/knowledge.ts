// What the knowledge panel says about documentation indexing and recalled memories.
import type { DocsIndexProgress } from '../../lib/native';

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
