// backend sources go here
