// Anchor of the platform library; the stand-ins live in subfolders.
