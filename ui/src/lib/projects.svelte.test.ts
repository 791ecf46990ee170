// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';

describe('removing a project', () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  it("stops that project's agent tasks, app and test agent, and nothing of another project", async () => {
    const calls: [string, unknown][] = [];
    const replies: Record<string, unknown> = {
      list_projects: [],
      test_agent_start: 'tests-1',
    };
    (globalThis as { window?: unknown }).window = {
      __ZORV__: {
        invoke: (cmd: string, args: unknown) => {
          calls.push([cmd, args]);
          return Promise.resolve(replies[cmd] ?? null);
        },
        listen: () => () => {},
      },
    };
    const { projects } = await import('./projects.svelte');
    const { chats } = await import('../panels/chat/chats.svelte');
    const { runs } = await import('../panels/run/run.svelte');
    const { testRuns } = await import('../panels/tests/tests.svelte');
    const { startTask } = await import('../panels/chat/chat');

    const gone = '/p/gone';
    const kept = '/p/kept';
    for (const [path, task] of [
      [gone, 'task-gone'],
      [kept, 'task-kept'],
    ]) {
      const chat = chats.draftFor(path);
      startTask(chat.state, task, false);
      chats.adoptDraft(chat);
      runs.of(path).status = 'running';
    }
    await testRuns.start(gone, null, 'quick');
    projects.list = [
      { id: 'g', name: 'gone', path: gone, frameworks: [], created_at: '', last_opened: null },
      { id: 'k', name: 'kept', path: kept, frameworks: [], created_at: '', last_opened: null },
    ];
    calls.length = 0;

    await projects.remove('g');

    const stops = calls.filter(([cmd]) => cmd !== 'remove_project' && cmd !== 'list_projects');
    expect(stops).toEqual(
      expect.arrayContaining([
        ['worker_cancel', { taskId: 'task-gone' }],
        ['flutter_run_stop', { projectPath: gone }],
        ['test_agent_cancel', { taskId: 'tests-1' }],
      ]),
    );
    expect(stops).toHaveLength(3);
    expect(calls[0]).toEqual(['remove_project', { id: 'g' }]);
  });
});

describe('moving through projects quickly', () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  it('opens each one, and the last one moved to is the open project whichever open answers last', async () => {
    const opened: string[] = [];
    const waiting = new Map<string, () => void>();
    (globalThis as { window?: unknown }).window = {
      __ZORV__: {
        invoke: (cmd: string, args: { id?: string }) => {
          if (cmd === 'list_projects') return Promise.resolve(['a', 'b'].map((id) => ({ id, name: id, path: `/p/${id}` })));
          if (cmd !== 'open_project') return Promise.resolve(null);
          opened.push(args.id!);
          return new Promise<void>((answer) => waiting.set(args.id!, () => answer()));
        },
        listen: () => () => {},
      },
    };
    const { projects } = await import('./projects.svelte');
    const first = projects.switchTo('a');
    const last = projects.switchTo('b');
    expect(opened).toEqual(['a', 'b']);
    waiting.get('b')!();
    await last;
    waiting.get('a')!();
    await first;
    expect(projects.currentId).toBe('b');
    expect(projects.switching.busy).toBe(false);
  });
});

describe('how a project is named where it is picked', () => {
  it.each([
    ['a name no other project has', [['1', 'app', '/w/app'], ['2', 'shop', '/w/shop']], '1', 'app'],
    ['a folder name two projects share', [['1', 'app', '/u/work/app'], ['2', 'app', '/u/home/app']], '2', 'app (home)'],
    ['a folder name shared in folders of the same name', [['1', 'app', '/a/src/app'], ['2', 'app', '/b/src/app']], '1', 'app — /a/src/app'],
    ['names that differ only in case', [['1', 'App', '/w/App'], ['2', 'app', '/x/app']], '1', 'App'],
  ])('%s', async (_, rows, id, shown) => {
    const { shownName } = await import('./projects.svelte');
    const list = rows.map(([i, name, path]) => ({ id: i, name, path, frameworks: [], created_at: '', last_opened: null }));
    expect(shownName(list.find((p) => p.id === id)!, list)).toBe(shown);
  });
});

describe('reading the project list again', () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
  });

  it('keeps each unchanged project the object it was and takes the changed, added and removed ones', async () => {
    const row = (id: string, last: string | null) => ({ id, name: id, path: `/p/${id}`, frameworks: [], created_at: 't', last_opened: last });
    let reply = [row('a', null), row('b', null), row('gone', null)];
    (globalThis as { window?: unknown }).window = {
      __ZORV__: { invoke: (cmd: string) => Promise.resolve(cmd === 'list_projects' ? reply : null), listen: () => () => {} },
    };
    const { projects } = await import('./projects.svelte');
    await projects.refresh();
    const [a, b] = projects.list;
    reply = [row('b', 'now'), row('a', null), row('new', null)];
    await projects.refresh();
    expect(projects.list.map((p) => p.id)).toEqual(['b', 'a', 'new']);
    expect(projects.list[1]).toBe(a);
    expect(projects.list[0]).not.toBe(b);
    expect(projects.list[0].last_opened).toBe('now');
  });

  it('keeps the newest read when an older one answers after it', async () => {
    const row = (id: string, last: string | null) => ({ id, name: id, path: `/p/${id}`, frameworks: [], created_at: 't', last_opened: last });
    const answers: ((rows: unknown) => void)[] = [];
    (globalThis as { window?: unknown }).window = {
      __ZORV__: { invoke: () => new Promise((resolve) => answers.push(resolve)), listen: () => () => {} },
    };
    const { projects } = await import('./projects.svelte');
    // A read on the window's focus, then an open's read after the project was opened.
    const older = projects.refresh();
    const newer = projects.refresh();
    answers[1]([row('b', 'now'), row('a', null)]);
    await newer;
    answers[0]([row('a', null), row('b', null)]);
    await older;
    expect(projects.list.map((p) => [p.id, p.last_opened])).toEqual([
      ['b', 'now'],
      ['a', null],
    ]);
  });
});
