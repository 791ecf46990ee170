// Work that depends on fast-changing data runs at most once per frame: the latest scheduled job
// for each key wins.
const jobs = new Map<object, () => void>();
let requested = false;

function flush() {
  requested = false;
  const now = [...jobs.values()];
  jobs.clear();
  for (const job of now) job();
}

export function onNextFrame(key: object, job: () => void): void {
  jobs.set(key, job);
  if (requested) return;
  requested = true;
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(flush);
  else setTimeout(flush, 16);
}
