// ---------------------------------------------------------------- start

// Everything is wired: the state starts from the markup's values and is shown once.
showProfile();
readControls();
show();
dmList();
