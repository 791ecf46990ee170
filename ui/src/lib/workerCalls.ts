// Calls to a module worker answered by sequence number: { seq, ...message } goes in, { seq, result }
// or { seq, error } comes back. The worker starts on the first call (or when warmed); if it fails, the calls waiting
// are refused, onFail runs, and the next call starts a new one.
export class WorkerCalls {
  private worker: Worker | null = null;
  private seq = 0;
  private readonly waiting = new Map<number, { resolve: (r: unknown) => void; reject: (e: unknown) => void }>();

  constructor(
    private readonly start: () => Worker,
    private readonly failed: string,
    private readonly onFail?: () => void,
  ) {}

  /** Starts the worker ahead of its first call, so its start does not land where the answer is awaited. */
  warm(): void {
    this.worker ??= this.open();
  }

  call<R>(message: object, transfer: Transferable[] = []): Promise<R> {
    const w = (this.worker ??= this.open());
    const seq = ++this.seq;
    return new Promise<R>((resolve, reject) => {
      this.waiting.set(seq, { resolve: resolve as (r: unknown) => void, reject });
      w.postMessage({ seq, ...message }, transfer);
    });
  }

  private open(): Worker {
    const w = this.start();
    w.onmessage = (e: MessageEvent<{ seq: number; result?: unknown; error?: string }>) => {
      const p = this.waiting.get(e.data.seq);
      if (!p) return;
      this.waiting.delete(e.data.seq);
      if (e.data.error !== undefined) p.reject(e.data.error);
      else p.resolve(e.data.result);
    };
    w.onerror = (e) => {
      for (const p of this.waiting.values()) p.reject(e.message || this.failed);
      this.waiting.clear();
      this.worker = null;
      this.onFail?.();
    };
    return w;
  }
}
