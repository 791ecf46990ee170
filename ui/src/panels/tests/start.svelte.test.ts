// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';

describe('test-agent starts in two projects', () => {
  afterEach(() => {
    delete (globalThis as { window?: unknown }).window;
    vi.resetModules();
  });

  it("keep each project's refusal and wait to that project", async () => {
    let answerSlow: (id: string) => void = () => {};
    (globalThis as { window?: unknown }).window = {
      __ZORV__: {
        invoke: (cmd: string, args: { projectPath?: string }) => {
          if (cmd !== 'test_agent_start') return Promise.resolve(null);
          if (args.projectPath === '/p/plain') return Promise.reject('Not a Flutter project');
          if (args.projectPath === '/p/slow') return new Promise((ok) => (answerSlow = ok));
          return Promise.resolve('run-app');
        },
        listen: () => () => {},
      },
    };
    const { testRuns } = await import('./tests.svelte');

    await testRuns.start('/p/plain', null, 'quick');
    expect(testRuns.formOf('/p/plain').starting.error).toBe('Not a Flutter project');
    expect(testRuns.formOf('/p/app').starting.error).toBe('');

    // A start still waiting in one project does not turn away the start of another.
    const slow = testRuns.start('/p/slow', null, 'quick');
    await testRuns.start('/p/app', null, 'full');
    expect(testRuns.latest['/p/app']?.taskId).toBe('run-app');
    expect(testRuns.formOf('/p/app').starting.busy).toBe(false);
    answerSlow('run-slow');
    await slow;
    expect(testRuns.latest['/p/slow']?.taskId).toBe('run-slow');
  });
});
