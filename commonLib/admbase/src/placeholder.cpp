// Replaced as the base utilities are filled in.
