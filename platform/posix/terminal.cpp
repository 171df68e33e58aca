// Placeholder until the terminal code lands.
