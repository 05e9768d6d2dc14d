// Anchor of the application-core library.
