import { describe, expect, it } from 'vitest';
import { Action, LatestAction, coalesced } from './action.svelte';

function later<T>(): { promise: Promise<T>; resolve: (v: T) => void; reject: (e: unknown) => void } {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((a, b) => ((resolve = a), (reject = b)));
  return { promise, resolve, reject };
}

describe('actions', () => {
  it('a plain action drops a call made while it is busy', async () => {
    const a = new Action();
    const first = later<string>();
    const p1 = a.run(() => first.promise);
    expect(await a.run(async () => 'second')).toBeUndefined();
    first.resolve('first');
    expect(await p1).toBe('first');
  });

  it('an abandoned call takes clicks again and its late answer or failure is dropped', async () => {
    const a = new Action();
    const hung = later<string>();
    const p1 = a.run(() => hung.promise);
    a.abandon();
    expect(a.busy).toBe(false);
    const retried = later<string>();
    const p2 = a.run(() => retried.promise);
    hung.reject('Could not reach the old address');
    expect(await p1).toBeUndefined();
    expect(a.error).toBe('');
    expect(a.busy).toBe(true);
    retried.resolve('answered');
    expect(await p2).toBe('answered');
    expect(a.busy).toBe(false);
    a.abandon(); // nothing in progress: nothing changes
    expect(await a.run(() => Promise.reject('shown'))).toBeUndefined();
    expect(a.error).toBe('shown');
  });

  it('a latest-wins load keeps only the newest answer, whatever order they come in', async () => {
    const a = new LatestAction();
    const old = later<string>();
    const newer = later<string>();
    const p1 = a.run(() => old.promise);
    const p2 = a.run(() => newer.promise);
    newer.resolve('new model');
    expect(await p2).toBe('new model');
    expect(a.busy).toBe(false);
    old.resolve('old model');
    expect(await p1).toBeUndefined();
    // An overtaken call's failure is not shown either.
    const p3 = a.run(() => Promise.reject('old failure'));
    const p4 = a.run(async () => 'ok');
    expect(await p4).toBe('ok');
    expect(await p3).toBeUndefined();
    expect(a.error).toBe('');
    expect(await a.run(() => Promise.reject('shown'))).toBeUndefined();
    expect(a.error).toBe('shown');
  });
});

describe('a refresh asked for in bursts', () => {
  it('runs once more after the one running, however many asks came meanwhile', async () => {
    const runs: ReturnType<typeof later<void>>[] = [];
    const refresh = coalesced(() => {
      const run = later<void>();
      runs.push(run);
      return run.promise;
    });
    const first = refresh();
    for (let i = 0; i < 20; i++) void refresh();
    expect(runs).toHaveLength(1);
    runs[0].resolve();
    await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
    expect(runs).toHaveLength(2); // the asks made meanwhile: one run for all of them
    runs[1].reject(new Error('git failed'));
    await first; // the first ask's promise ends with the run after it, failed or not
    expect(runs).toHaveLength(2);
    void refresh(); // idle again: an ask runs at once
    expect(runs).toHaveLength(3);
  });
});
