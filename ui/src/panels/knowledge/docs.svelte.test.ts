// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import type { DocsIndexProgress, DocsStatus } from '../../lib/native';

describe('documentation index runs', () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  it('keep their progress and counts by project, whoever started them, and end on a failure too', async () => {
    let emit: (payload: DocsIndexProgress) => void = () => {};
    const replies: { resolve: (s: DocsStatus) => void; reject: (e: unknown) => void }[] = [];
    (globalThis as { window?: unknown }).window = {
      __ZORV__: {
        invoke: () => new Promise((resolve, reject) => replies.push({ resolve, reject })),
        listen: (_event: string, handler: (e: { payload: unknown }) => void) => {
          emit = (payload) => handler({ payload });
          return () => {};
        },
      },
    };
    const { docsRuns } = await import('./docs.svelte');
    const fetch = { phase: 'fetch', package: 'http@1.2.0', current: 1, total: 2 } as const;

    emit(fetch);
    expect(docsRuns.progressOf('/p/a')).toBeNull();
    const a = docsRuns.index('/p/a');
    expect(docsRuns.running).toBe('/p/a');
    emit(fetch);
    expect(docsRuns.progressOf('/p/a')).toEqual(fetch);
    expect(docsRuns.progressOf('/p/b')).toBeNull();
    // A second run while one goes is not started.
    await docsRuns.index('/p/b');
    expect(replies).toHaveLength(1);
    replies[0].resolve({ packages: 2, chunks: 5, indexed: 2 });
    await a;
    expect(docsRuns.running).toBe('');
    expect(docsRuns.finished).toEqual({ seq: 1, project: '/p/a', status: { packages: 2, chunks: 5, indexed: 2 } });

    const b = docsRuns.index('/p/b');
    expect(docsRuns.progressOf('/p/a')).toBeNull();
    replies[1].reject({ message: 'Project path not found: /p/b' });
    await b;
    expect(docsRuns.running).toBe('');
    expect(docsRuns.indexing.error).toBe('Project path not found: /p/b');
    expect(docsRuns.finished?.seq).toBe(1);
  });
});
