// Long work outside the chats that the status strip shows.
export const doctorRunning = $state({ on: false });
