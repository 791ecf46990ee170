import { describe, expect, it } from 'vitest';
import { WorkerCalls } from './workerCalls';

// Stands in for the browser's Worker: keeps what was posted, answers when the test says.
class FakeWorker {
  posted: { seq: number; n?: number }[] = [];
  onmessage: ((e: { data: unknown }) => void) | null = null;
  onerror: ((e: { message: string }) => void) | null = null;
  postMessage(m: { seq: number }) {
    this.posted.push(m);
  }
}

describe('calls to a worker', () => {
  it('starts one worker however often warmed; settles each call by its number, an error as a refusal; a failed worker refuses the waiting calls and is started again', async () => {
    const started: FakeWorker[] = [];
    let failures = 0;
    const calls = new WorkerCalls(
      () => {
        started.push(new FakeWorker());
        return started.at(-1) as unknown as Worker;
      },
      'it failed',
      () => failures++,
    );
    calls.warm();
    calls.warm();
    const first = calls.call<number>({ n: 1 });
    const second = calls.call<number>({ n: 2 });
    expect(started).toHaveLength(1);
    const [w] = started;
    expect(w.posted).toEqual([{ seq: 1, n: 1 }, { seq: 2, n: 2 }]);
    w.onmessage!({ data: { seq: 2, error: 'no' } });
    w.onmessage!({ data: { seq: 1, result: 10 } });
    await expect(first).resolves.toBe(10);
    await expect(second).rejects.toBe('no');

    const waiting = calls.call({ n: 3 });
    w.onerror!({ message: '' });
    await expect(waiting).rejects.toBe('it failed');
    expect(failures).toBe(1);
    void calls.call({ n: 4 });
    expect(started).toHaveLength(2);
    expect(started[1].posted).toEqual([{ seq: 4, n: 4 }]);
  });
});
