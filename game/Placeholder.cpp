// game sources
