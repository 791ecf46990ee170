import { describe, expect, it } from 'vitest';
import type { DocsIndexProgress } from '../../lib/native';
import { listedText, missingText, noPinsText, progressText, progressValue, scoreText } from './knowledge';

const p = (phase: DocsIndexProgress['phase'], current: number, total: number, pkg = ''): DocsIndexProgress => ({ phase, package: pkg, current, total });

describe('documentation indexing progress', () => {
  it.each([
    [p('resolve', 0, 3), 'Found 3 pinned packages.', 0],
    [p('fetch', 1, 3, 'http@1.2.0'), 'Fetching http@1.2.0 (1 of 3)…', 1 / 3],
    [p('cached', 3, 3, 'intl@0.19.0'), 'intl@0.19.0 is already indexed (3 of 3).', 1],
    [p('done', 0, 0), 'Done.', 1],
    [p('resolve', 0, 0), 'Found 0 pinned packages.', 0],
  ])('%j reads %j', (event, text, value) => {
    expect(progressText(event)).toBe(text);
    expect(progressValue(event)).toBeCloseTo(value);
  });
});

describe('recall scores', () => {
  it.each([
    [0.70710677, '0.71'],
    [null, '–'],
    [undefined, '–'],
  ])('%j shows as %s', (score, text) => expect(scoreText(score)).toBe(text));
});

describe('packages the registry gave nothing for', () => {
  const tail = ' no documentation: the registry did not answer, or has none for that version. Indexing again tries again.';
  it.each([
    [{ packages: 1, indexed: 0, chunks: 0 }, 'The pinned package has' + tail],
    [{ packages: 3, indexed: 2, chunks: 9 }, '1 of 3 pinned packages has' + tail],
    [{ packages: 3, indexed: 0, chunks: 0 }, '3 of 3 pinned packages have' + tail],
    [{ packages: 3, indexed: 3, chunks: 9 }, ''],
    [{ packages: 0, indexed: 0, chunks: 0 }, ''],
  ])('%j says %j', (status, text) => expect(missingText(status)).toBe(text));
});

describe('a run that found no pinned package', () => {
  const says = "No pinned package versions found. They are read from the project folder's pubspec.lock, and from its package-lock.json for the packages its package.json names; yarn.lock and pnpm-lock.yaml are not read.";
  it.each([
    [p('done', 0, 0), says],
    [p('resolve', 0, 0), ''],
    [p('done', 2, 2), ''],
    [null, ''],
  ])('%j says %j', (event, text) => expect(noPinsText(event)).toBe(text));
});

describe('memories the list leaves out', () => {
  it.each([
    [0, 0, ''],
    [200, 200, ''],
    [3, 3, ''],
    [200, 5000, 'The newest 200 of 5,000 memories are listed. The agent recalls from all of them, and search finds any.'],
  ])('%i listed of %i', (shown, count, text) => expect(listedText(shown, count)).toBe(text));
});
