// Long work outside the chats that the status strip shows.
export const doctorRunning = $state({ on: false });

/**
 * Work the Run and Tests panels started, by project path, kept by their stores as it starts and
 * ends: a Flutter app building or running, a test agent at work.
 */
export const going = $state<{ app: Record<string, 'starting' | 'running'>; tests: Record<string, true> }>({ app: {}, tests: {} });

type StopWork = (projectPath: string) => Promise<void>;
const stoppers = new Set<StopWork>();

/** Adds what stops a store's work for one project (a project leaving the list). */
export function stopsProjectWork(stop: StopWork): void {
  stoppers.add(stop);
}

/**
 * Stops everything still going for a project that left the list: nothing would show it any more,
 * nor could the user answer or stop it.
 */
export async function stopProjectWork(projectPath: string): Promise<void> {
  await Promise.all([...stoppers].map((stop) => stop(projectPath).catch(() => {})));
}
