// Long work outside the chats that the status strip shows.
export const doctorRunning = $state({ on: false });

/**
 * Work the Run and Tests panels started, by project path, kept by their stores as it starts and
 * ends: a Flutter app building or running, a test agent at work.
 */
export const going = $state<{ app: Record<string, 'starting' | 'running'>; tests: Record<string, true> }>({ app: {}, tests: {} });
